/*
 * Checks the reader that turns DOS text into lines and the writer that turns each LF back into CR
 * LF, mostly by running tables of byte strings through in-memory files. The helpers drain a reader
 * as whole lines, as bounded reads or as a head and its chunks, and the tests hold these ways
 * against the expected lines and against each other. Many inputs are replayed at several chunk
 * sizes, since the place where a read happens to end must not show in the result. Read and write
 * errors are tested through a file system that fails on demand.
 */
#include "platform/dos_text.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/faulty_file_system.h"
#include "tests/support/memory_files.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

using Lines = std::vector<std::string>;

// Chunk sizes the file hands its bytes out in: byte by byte, in odd pieces,
// and a whole buffer at a time.
constexpr std::size_t kChunks[] = {1, 3, 1 << 20};

// Asks once more after the loop, because the end of input has to last: a reader that went on
// behind a Ctrl-Z at the next call would fail here.
Lines read_lines(const std::string& bytes, std::size_t chunk) {
  MemoryReadableFile file(bytes, chunk);
  DosTextReader reader(file);
  Lines lines;
  std::string line;
  while (reader.read_line(line)) lines.push_back(line);
  EXPECT_FALSE(reader.read_line(line)) << "input ended, yet more came";
  EXPECT_FALSE(reader.failed());
  return lines;
}

// A line of more than max_chars characters comes back as several entries, so the result equals
// that of read_lines only once both are joined.
Lines read_bounded_lines(const std::string& bytes, std::size_t chunk,
                         std::size_t max_chars) {
  MemoryReadableFile file(bytes, chunk);
  DosTextReader reader(file);
  Lines lines;
  std::string line;
  while (reader.read_bounded(line, max_chars)) lines.push_back(line);
  EXPECT_FALSE(reader.read_bounded(line, max_chars))
      << "input ended, yet more came";
  return lines;
}

// Lets a bounded read be compared with a whole one without regard to where the cuts fell.
std::string joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// An expected line ends in LF only where the reader met one. Without it the line was cut short by
// the end of input, by a Ctrl-Z or, in bounded reads, by the bound.
struct ReadCase {
  const char* name;
  std::string input;
  Lines lines;
};

TEST(DosTextReaderTest, DropsCarriageReturnsAndStopsAtCtrlZ) {
  // Literals are broken after \x1A because a hex escape takes every hex digit that follows:
  // written together with a b, it would be one larger escape and not a Ctrl-Z and a letter. The
  // length 4 is given because that input starts with a NUL.
  const ReadCase cases[] = {
      {"CR LF ends", "a\r\nb\r\n", {"a\n", "b\n"}},
      {"LF ends, no final end", "a\nb", {"a\n", "b"}},
      {"CR anywhere", "\ra\rb\r\r\n", {"ab\n"}},
      {"empty lines", "\r\n\n", {"\n", "\n"}},
      {"trailing CR", "a\r", {"a"}},
      {"other bytes kept", std::string("\0\x1B\xFF\n", 4),
       {std::string("\0\x1B\xFF\n", 4)}},
      {"Ctrl-Z after a line", "a\n\x1A" "b\n", {"a\n"}},
      {"Ctrl-Z mid-line", "ab\x1A" "cd\n", {"ab"}},
      {"Ctrl-Z after CR", "a\r\x1A\n", {"a"}},
      {"Ctrl-Z first", "\x1A" "abc\n", {}},
      {"empty file", "", {}},
  };
  for (const ReadCase& c : cases) {
    for (std::size_t chunk : kChunks) {
      EXPECT_EQ(read_lines(c.input, chunk), c.lines)
          << c.name << ", chunk " << chunk;
    }
  }
}

TEST(DosTextReaderTest, BoundedReadsStopAtTheBound) {
  // The bound counts characters kept, the LF included and CRs not.
  const ReadCase cases[] = {
      {"long line split", "abcdefg\n", {"abcd", "efg\n"}},
      {"line fits", "abc\r\n", {"abc\n"}},
      {"LF past the bound", "abcd\r\n", {"abcd", "\n"}},
      {"no final end", "ab\r\ncd", {"ab\n", "cd"}},
      {"CRs not counted", "a\r\r\r\rbcd\nx\n", {"abcd", "\n", "x\n"}},
      {"Ctrl-Z mid-line", "ab\x1A" "cd", {"ab"}},
      {"Ctrl-Z at the bound", "abcd\x1A" "e\n", {"abcd"}},
      {"empty file", "", {}},
  };
  for (const ReadCase& c : cases) {
    for (std::size_t chunk : kChunks) {
      // The 4 is the bound that the expected pieces above are cut for.
      EXPECT_EQ(read_bounded_lines(c.input, chunk, 4), c.lines)
          << c.name << ", chunk " << chunk;
    }
  }
}

TEST(DosTextReaderTest, ReadsLongLinesWhole) {
  const std::string line(10000, 'x');
  for (std::size_t chunk : kChunks) {
    EXPECT_EQ(read_lines(line + "\r\nend", chunk), (Lines{line + "\n", "end"}));
  }
  // A bounded reader takes it in pieces of the bound and loses nothing.
  Lines pieces = read_bounded_lines(line + "\r\n", 1 << 20, 256);
  // 39 full pieces of 256 make 9984 characters; the 40th holds the other 16 and the LF.
  ASSERT_EQ(pieces.size(), 40u);
  EXPECT_EQ(pieces.front(), std::string(256, 'x'));
  EXPECT_EQ(pieces.back(), std::string(10000 % 256, 'x') + "\n");
  EXPECT_EQ(joined(pieces), line + "\n");
}

TEST(DosTextReaderTest, LinesRunAcrossTheBufferBoundary) {
  // A line of kTextBufferSize characters puts its end into the next buffer. One character less
  // leaves room for the CR alone, so the pair is split between two buffers.
  const std::string full(kTextBufferSize, 'a');
  const std::string short_of(kTextBufferSize - 1, 'a');
  const std::string three(2 * kTextBufferSize + 500, 'c');
  const ReadCase cases[] = {
      {"CR last in the buffer", short_of + "\r\nnext\r\n",
       {short_of + "\n", "next\n"}},
      {"LF first in the next", full + "\nb", {full + "\n", "b"}},
      {"CR first in the next", full + "\r\nb", {full + "\n", "b"}},
      {"Ctrl-Z first in the next", full + "\x1A" "tail\n", {full}},
      {"over three buffers", "s\n" + three + "\r\nt",
       {"s\n", three + "\n", "t"}},
  };
  for (const ReadCase& c : cases) {
    for (std::size_t chunk : {std::size_t{1 << 20}, std::size_t{1000}}) {
      EXPECT_EQ(read_lines(c.input, chunk), c.lines)
          << c.name << ", chunk " << chunk;
      // Where the bounded cuts fall is not looked at here, only that no character is lost or
      // doubled at a boundary.
      EXPECT_EQ(joined(read_bounded_lines(c.input, chunk, 256)),
                joined(c.lines))
          << c.name << ", chunk " << chunk;
    }
  }
}

// Reads every line as a head of at most `head_size` characters and its
// chunks; each line comes back whole, with the largest head and chunk seen.
struct PiecedRead {
  Lines lines;
  // Where in the file each line ended, and how many were taken whole.
  std::vector<std::int64_t> ends_at;
  // Stays 0 unless the lines were read with plain_first.
  int plain_lines = 0;
  // Both maxima run over all lines of the read, for the caller to hold against the head size and
  // the buffer size.
  std::size_t largest_head = 0;
  std::size_t largest_chunk = 0;
};

// With `plain_first`, each line is first offered to read_plain_line, and
// read in pieces only where that refuses it.
PiecedRead read_pieced_lines(const std::string& bytes, std::size_t chunk,
                             std::size_t head_size, bool plain_first = false) {
  MemoryReadableFile file(bytes, chunk);
  DosTextReader reader(file);
  PiecedRead read;
  std::string head;
  // One round for each line. Only read_line_head can end the loop: a refusal by read_plain_line
  // may just mean that the line is not plain.
  for (;;) {
    std::string_view plain;
    // A refusal has to leave the reader at the start of the line, because the head is then read
    // from there.
    if (plain_first && reader.read_plain_line(plain)) {
      EXPECT_EQ(reader.line_end(), LineEnd::kCrLf);
      EXPECT_FALSE(reader.line_had_stray_cr());
      // The view comes without the line's CR LF; an LF is put back so that the line compares equal
      // to what read_line gives.
      read.lines.push_back(std::string(plain) + "\n");
      read.ends_at.push_back(reader.offset());
      ++read.plain_lines;
      continue;
    }
    if (!reader.read_line_head(head, head_size)) break;
    read.largest_head = std::max(read.largest_head, head.size());
    std::string line = head;
    std::string_view piece;
    // The piece is a view and owns nothing, so its bytes are copied into the line before the
    // reader is asked for more.
    while (reader.read_line_chunk(piece)) {
      read.largest_chunk = std::max(read.largest_chunk, piece.size());
      line.append(piece);
    }
    // Once the chunks run out the line is finished, whether its end came with the head or with a
    // later chunk.
    EXPECT_FALSE(reader.line_continues());
    read.lines.push_back(line);
    read.ends_at.push_back(reader.offset());
  }
  EXPECT_FALSE(reader.read_line_head(head, head_size))
      << "input ended, yet more came";
  return read;
}

TEST(DosTextReaderTest, LinesInPiecesHoldTheSameBytesAsWholeLines) {
  const std::string full(kTextBufferSize, 'a');
  const std::string three(2 * kTextBufferSize + 500, 'c');
  const std::string inputs[] = {
      "a\r\nb\r\n",
      "abcdefg\nx",
      "abcd\r\nefgh\r\n",     // the CR LF just past a head of 4
      "abc\r\r\r\nd\r",        // CRs at the head's bound
      "\ra\rbcdef\r\r\nxyz\r",  // CRs anywhere
      "\r\n\n\r\r\n",
      "abcdef\x1A" "gh\n",       // Ctrl-Z past the head
      "ab\x1A" "cd\n",           // Ctrl-Z in the head
      std::string("\0\x1B\xFFxyz\n", 7),
      full + "\r\nb",
      "s\n" + three + "\r\nt",
      "",
  };
  for (const std::string& input : inputs) {
    for (std::size_t chunk : kChunks) {
      // read_line sets the standard here, as the tables above pin its results down for themselves.
      Lines whole = read_lines(input, chunk);
      for (std::size_t head_size : {std::size_t{1}, std::size_t{4}, std::size_t{256}}) {
        PiecedRead pieced = read_pieced_lines(input, chunk, head_size);
        EXPECT_EQ(pieced.lines, whole)
            << "chunk " << chunk << ", head " << head_size << ": "
            << input.substr(0, 20);
        // However long the line, a caller needs room for no more than the head it asked for and
        // one buffer.
        EXPECT_LE(pieced.largest_head, head_size);
        EXPECT_LE(pieced.largest_chunk, kTextBufferSize);
        // Lines taken whole where they are plain: the same lines, ending
        // at the same bytes of the file.
        PiecedRead mixed = read_pieced_lines(input, chunk, head_size, true);
        EXPECT_EQ(mixed.lines, whole)
            << "plain first, chunk " << chunk << ": " << input.substr(0, 20);
        // Equal lines alone would not show a line end counted to the wrong line, so the offsets
        // are compared too.
        EXPECT_EQ(mixed.ends_at, pieced.ends_at);
      }
    }
  }
}

TEST(DosTextReaderTest, OnlyPlainLinesAreTakenWhole) {
  const std::string full(kTextBufferSize, 'a');
  // A line is plain if its only CR stands right before its LF and it lies within one buffer. Of
  // "a\rb\r\nc\r\n" the first line has a CR inside and is read in pieces, the second is taken
  // whole, so the count is 1.
  const struct {
    std::string input;
    int plain_lines;
  } cases[] = {
      {"a\r\nb\r\n", 2},
      {"\r\n\r\n", 2},           // empty lines
      {"abc\n", 0},               // an LF alone
      {"a\rb\r\nc\r\n", 1},       // a CR inside
      {"abc\r\r\n", 0},           // two CRs before the LF
      {"abc", 0},                  // no end
      {"abc\r", 0},
      {"ab\x1A\r\n", 0},           // cut by a Ctrl-Z
      {full + "\r\nb\r\n", 1},     // the first across two buffers
  };
  for (const auto& c : cases) {
    PiecedRead read = read_pieced_lines(c.input, 1 << 20, 256, true);
    EXPECT_EQ(read.plain_lines, c.plain_lines) << c.input.substr(0, 12);
  }
}

TEST(DosTextReaderTest, LinesInPiecesTellHowTheyEnded) {
  // Only a line that ended CR LF without another CR is written back as the
  // very bytes it was read from.
  const std::string short_of(kTextBufferSize - 1, 'a');
  // A CR is stray unless it is the one right before the LF. In "abc\r\r\n" the second CR belongs
  // to the end and the first is stray. In "abc\r\x1A\n" the Ctrl-Z comes before the LF, so the CR
  // has no partner; a CR behind a Ctrl-Z is not part of the input and does not count.
  const struct {
    std::string input;
    LineEnd end;
    bool stray_cr;
  } cases[] = {
      {"abc\r\n", LineEnd::kCrLf, false},
      {"abc\n", LineEnd::kLf, false},
      {"abc", LineEnd::kEndOfInput, false},
      {"abc\r", LineEnd::kEndOfInput, true},
      {"a\rbc\r\n", LineEnd::kCrLf, true},
      {"abc\r\r\n", LineEnd::kCrLf, true},
      {"\r\n", LineEnd::kCrLf, false},
      {"abc\r\x1A\n", LineEnd::kEndOfInput, true},
      {"abcdef\x1A" "\r\n", LineEnd::kEndOfInput, false},
      {short_of + "\r\n", LineEnd::kCrLf, false},  // the CR last in the buffer
  };
  for (const auto& c : cases) {
    for (std::size_t chunk : kChunks) {
      for (std::size_t head_size : {std::size_t{1}, std::size_t{3}, std::size_t{256}}) {
        // A second line can only follow one that has an end. After the others, "next" would become
        // part of the same line or lie behind the Ctrl-Z.
        const bool ends = c.end != LineEnd::kEndOfInput;
        MemoryReadableFile file(ends ? c.input + "next\r\n" : c.input, chunk);
        DosTextReader reader(file);
        std::string head;
        ASSERT_TRUE(reader.read_line_head(head, head_size));
        // The rest is skipped and not fetched, as the end and the stray CRs must be known even for
        // bytes that were never handed out.
        reader.skip_line_rest();
        EXPECT_EQ(reader.line_end(), c.end)
            << c.input.substr(0, 12) << ", chunk " << chunk << ", head " << head_size;
        EXPECT_EQ(reader.line_had_stray_cr(), c.stray_cr)
            << c.input.substr(0, 12) << ", chunk " << chunk << ", head " << head_size;
        if (!ends) continue;
        // The next line starts afresh.
        ASSERT_TRUE(reader.read_line_head(head, 256));
        EXPECT_EQ(head, "next\n");
        // The answers must be those of the new line: a stray CR in the line before may not linger.
        EXPECT_EQ(reader.line_end(), LineEnd::kCrLf);
        EXPECT_FALSE(reader.line_had_stray_cr());
      }
    }
  }
}

TEST(DosTextReaderTest, ALineNotReadToItsEndIsSkipped) {
  // Longer than the buffer, so that passing over the line takes more than one filling.
  const std::string long_line(3 * kTextBufferSize, 'x');
  MemoryReadableFile file("abcdef\r\n" + long_line + "\r\nnext\r\nlast");
  DosTextReader reader(file);
  std::string head;
  const char* heads[] = {"ab", "xx", "ne", "la"};
  // Each call finds the line before unfinished and first passes over its rest: after "ab" comes
  // "xx" and not "cd".
  for (const char* expected : heads) {
    ASSERT_TRUE(reader.read_line_head(head, 2));
    EXPECT_EQ(head, expected);
    EXPECT_TRUE(reader.line_continues());
  }
  // The last line is still open behind its "la". Its one chunk has no LF, since the input ends
  // there.
  std::string_view chunk;
  ASSERT_TRUE(reader.read_line_chunk(chunk));
  EXPECT_EQ(chunk, "st");
  EXPECT_FALSE(reader.read_line_chunk(chunk));
  EXPECT_FALSE(reader.read_line_head(head, 2));
}

TEST(DosTextReaderTest, RewindStartsOverAfterCtrlZ) {
  MemoryReadableFile file("a\r\n\x1A" "b\n");
  DosTextReader reader(file);
  std::string line;
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(reader.read_line(line));
    EXPECT_EQ(line, "a\n");
    // The bounded read meets the Ctrl-Z, and the whole read after it must not go on to the "b"
    // behind it.
    EXPECT_FALSE(reader.read_bounded(line, 256));
    EXPECT_FALSE(reader.read_line(line));
    ASSERT_TRUE(reader.rewind());
  }
}

// Members are destroyed in reverse order, so fs_ goes while the directory is still there.
class DosTextFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
  FaultyFileSystem fs_;
};

TEST_F(DosTextFileTest, AReadErrorEndsTheInputAndIsReported) {
  // At least two buffers long, so that a second read is needed and can fail.
  std::string bytes;
  while (bytes.size() < 2 * kTextBufferSize) bytes += "line\r\n";
  ASSERT_TRUE(write_file("listing", bytes));
  auto file = fs_.open_for_reading("listing");
  ASSERT_NE(file, nullptr);
  DosTextReader reader(*file);

  fs_.fail(FsOp::kRead, 2);  // the first buffer comes in, the second fails
  std::string text;
  std::string line;
  while (reader.read_line(line)) text += line;
  EXPECT_TRUE(reader.failed());
  EXPECT_FALSE(reader.read_line(line));
  // What came in before the error is handed out to its last byte, even a line that the buffer's
  // end cut short. Without its CRs the first buffer is just that text.
  std::string first_buffer = bytes.substr(0, kTextBufferSize);
  first_buffer.erase(
      std::remove(first_buffer.begin(), first_buffer.end(), '\r'),
      first_buffer.end());
  EXPECT_EQ(text, first_buffer);

  // A rewind clears the error; a failing first read is an error at once.
  ASSERT_TRUE(reader.rewind());
  EXPECT_FALSE(reader.failed());
  fs_.fail(FsOp::kRead);
  // A false here could also mean an empty file; failed() is what tells the two apart.
  EXPECT_FALSE(reader.read_bounded(line, 256));
  EXPECT_TRUE(reader.failed());
}

// Hands the text to the writer in pieces and returns the bytes of the file. The piece size must be
// above 0, or the loop would not advance.
std::string written(const std::string& text, std::size_t piece) {
  MemoryWritableFile file;
  {
    DosTextWriter writer(file);
    for (std::size_t at = 0; at < text.size(); at += piece) {
      writer.write(std::string_view(text).substr(at, piece));
    }
    EXPECT_TRUE(writer.flush());
  }
  return file.bytes;
}

TEST(DosTextWriterTest, TurnsEveryLineFeedIntoCrLf) {
  const std::string full(kTextBufferSize, 'x');
  // The writer puts a CR before each LF whatever stands before it, so "a\r\n" becomes "a\r\r\n".
  // The cases with `full` place the new pair across the end of a buffer and right behind it.
  const std::pair<std::string, std::string> cases[] = {
      {"a\nb", "a\r\nb"},
      {"\n\n", "\r\n\r\n"},
      {"a\r\n", "a\r\r\n"},
      {std::string("\x1A\0\r\xFF\t", 5), std::string("\x1A\0\r\xFF\t", 5)},
      {"", ""},
      {full.substr(1) + "\nz", full.substr(1) + "\r\nz"},
      {full + "\n" + full, full + "\r\n" + full},
  };
  for (const auto& [text, bytes] : cases) {
    // A piece of text.size() + 1 writes the text in one go and is above 0 even for the empty text.
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{7}, text.size() + 1}) {
      EXPECT_EQ(written(text, piece), bytes)
          << "text of " << text.size() << " bytes, pieces of " << piece;
    }
  }
}

TEST(DosTextWriterTest, CopiesManyBuffersExactly) {
  std::string text;
  std::string bytes;
  for (int i = 0; text.size() < 3 * kTextBufferSize; ++i) {
    // The changing length moves the line ends to ever new places in the buffer, and the number
    // makes a lost or repeated line show.
    std::string line = std::to_string(i) + std::string(i % 97, '-');
    text += line + "\n";
    bytes += line + "\r\n";
  }
  EXPECT_EQ(written(text, 1000), bytes);
}

TEST(DosTextWriterTest, OnlyAFlushWrites) {
  MemoryWritableFile file;
  {
    DosTextWriter writer(file);
    writer.write("flushed\n");
    ASSERT_TRUE(writer.flush());
    // Too short to fill the buffer, so it is still held when the writer goes, and the destructor
    // must drop it.
    writer.write("dropped\n");
  }
  EXPECT_EQ(file.bytes, "flushed\r\n");
}

TEST_F(DosTextFileTest, AFailedWriteIsReportedAndNothingFollowsIt) {
  struct Case {
    const char* name;
    std::string text;
    // A short text is only held until the flush, so ok() still holds after the write; a full
    // buffer is written at once and meets the error there.
    bool ok_before_flush;
  };
  const Case cases[] = {
      {"fails on flush", "line\n", true},
      {"fails with a full buffer", std::string(kTextBufferSize, 'x'), false},
  };
  for (const Case& c : cases) {
    auto file = fs_.create_or_replace("listing");
    ASSERT_NE(file, nullptr);
    DosTextWriter writer(*file);
    fs_.fail(FsOp::kWrite);
    writer.write(c.text);
    EXPECT_EQ(writer.ok(), c.ok_before_flush) << c.name;
    EXPECT_FALSE(writer.flush()) << c.name;
    // The error is lasting: later text is not written and a further flush fails too, so no text
    // can follow a gap.
    writer.write("more\n");
    EXPECT_FALSE(writer.flush()) << c.name;
    EXPECT_FALSE(writer.ok()) << c.name;
    // The file itself closes without complaint, so only the writer's results tell of the loss.
    EXPECT_TRUE(file->close());
    EXPECT_EQ(read_file("listing"), "") << c.name;
  }
}

}  // namespace
}  // namespace caps
