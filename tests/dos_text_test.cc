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

std::string joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

struct ReadCase {
  const char* name;
  std::string input;
  Lines lines;
};

TEST(DosTextReaderTest, DropsCarriageReturnsAndStopsAtCtrlZ) {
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
  ASSERT_EQ(pieces.size(), 40u);
  EXPECT_EQ(pieces.front(), std::string(256, 'x'));
  EXPECT_EQ(pieces.back(), std::string(10000 % 256, 'x') + "\n");
  EXPECT_EQ(joined(pieces), line + "\n");
}

TEST(DosTextReaderTest, LinesRunAcrossTheBufferBoundary) {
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
      EXPECT_EQ(joined(read_bounded_lines(c.input, chunk, 256)),
                joined(c.lines))
          << c.name << ", chunk " << chunk;
    }
  }
}

TEST(DosTextReaderTest, RewindStartsOverAfterCtrlZ) {
  MemoryReadableFile file("a\r\n\x1A" "b\n");
  DosTextReader reader(file);
  std::string line;
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(reader.read_line(line));
    EXPECT_EQ(line, "a\n");
    EXPECT_FALSE(reader.read_bounded(line, 256));
    EXPECT_FALSE(reader.read_line(line));
    ASSERT_TRUE(reader.rewind());
  }
}

class DosTextFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
  FaultyFileSystem fs_;
};

TEST_F(DosTextFileTest, AReadErrorEndsTheInputAndIsReported) {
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
  std::string first_buffer = bytes.substr(0, kTextBufferSize);
  first_buffer.erase(
      std::remove(first_buffer.begin(), first_buffer.end(), '\r'),
      first_buffer.end());
  EXPECT_EQ(text, first_buffer);

  // A rewind clears the error; a failing first read is an error at once.
  ASSERT_TRUE(reader.rewind());
  EXPECT_FALSE(reader.failed());
  fs_.fail(FsOp::kRead);
  EXPECT_FALSE(reader.read_bounded(line, 256));
  EXPECT_TRUE(reader.failed());
}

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
    writer.write("dropped\n");
  }
  EXPECT_EQ(file.bytes, "flushed\r\n");
}

TEST_F(DosTextFileTest, AFailedWriteIsReportedAndNothingFollowsIt) {
  struct Case {
    const char* name;
    std::string text;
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
    writer.write("more\n");
    EXPECT_FALSE(writer.flush()) << c.name;
    EXPECT_FALSE(writer.ok()) << c.name;
    EXPECT_TRUE(file->close());
    EXPECT_EQ(read_file("listing"), "") << c.name;
  }
}

}  // namespace
}  // namespace caps
