#ifndef PLATFORM_DOS_TEXT_H_
#define PLATFORM_DOS_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace caps {

constexpr char kCtrlZ = 0x1A;
constexpr std::size_t kTextBufferSize = 64 * 1024;

// Reads a DOS text file: every CR byte is dropped wherever it stands, and the
// first Ctrl-Z ends the input as if the file ended there. Buffered.
// How a line read in pieces ended.
enum class LineEnd {
  kCrLf,
  kLf,          // an LF alone
  kEndOfInput,  // no LF: the input ended there (its end, a Ctrl-Z, an error)
};

class DosTextReader {
 public:
  explicit DosTextReader(ReadableFile& file);

  // Reads up to and including the next LF, but no more than `max_chars`
  // characters (the LF counted). False when the input ended (or failed)
  // before any character was read.
  bool read_bounded(std::string& line, std::size_t max_chars);
  // Reads a whole line of any length, its LF included when it has one.
  // False at the end of the input or on an error before any character.
  bool read_line(std::string& line);

  // A line in pieces, for lines of any length in bounded memory: its head
  // (the first `max_chars` characters at most, its LF included when the line
  // ends there), then the rest in chunks. False when the input ended (or
  // failed) before any character of a new line; a line not read to its end
  // is skipped first.
  bool read_line_head(std::string& head, std::size_t max_chars);
  // The next chunk of the line whose head was read last; its last chunk ends
  // with the LF, if the line has one. The chunk points into the reader's
  // buffer and holds until the next call. False once the line is done.
  bool read_line_chunk(std::string_view& chunk);
  // True while the line whose head was read last has chunks to come.
  bool line_continues() const { return in_line_; }
  // The next line at once, where it is a plain one: whole in the buffer,
  // ending CR LF, with no other CR. Its text, without the CR LF, points
  // into the buffer and holds until the next read; the line then counts as
  // read to its end (line_end() is kCrLf). False, with nothing read, where
  // the next line is not such a line or a line is still being read: the
  // piece readers then read it. A listing is nearly all plain lines, and
  // this way none of its bytes is copied to be looked at.
  bool read_plain_line(std::string_view& text);
  // Once that line is done: how it ended, and whether it held a CR other
  // than the one of its CR LF. Only a line that ended CR LF and held no
  // other CR has, as a DosTextWriter writes it, the very bytes it was read
  // from.
  LineEnd line_end() const { return line_end_; }
  bool line_had_stray_cr() const { return stray_cr_; }
  // Reads the rest of the current line and drops it.
  void skip_line_rest();
  // True once a read of the file reported an error.
  bool failed() const { return failed_; }
  // Where the Ctrl-Z that ended the text stands in the file; -1 while none
  // has (the text ended with the file, or has not ended yet).
  std::int64_t end_mark() const { return end_mark_; }
  // Once the text has ended at a Ctrl-Z: the file's bytes from that Ctrl-Z
  // on, as they stand (no CR dropped), piece by piece to the end of the
  // file. A piece points into the buffer and holds until the next call.
  // False once they are all read, on an error (failed() then says so), and
  // where the text did not end at a Ctrl-Z.
  bool read_after_mark(std::string_view& piece);
  // Starts again from the first byte; false on error.
  bool rewind();

  // What the piece readers above (read_line_head, read_line_chunk) tell of
  // the bytes under the text, for a caller that copies stretches of the
  // file as they stand. Where in the file the next byte to be handed out
  // stands:
  std::int64_t offset() const { return buffer_start_ + position_; }
  // The file's bytes from `start` to `end`, where the buffer still holds
  // them all; false where it does not. The view holds until the next read.
  bool held_bytes(std::int64_t start, std::int64_t end,
                  std::string_view& bytes) const;

 private:
  bool fill();
  bool next_piece(std::string_view& piece, std::size_t max_chars);
  void end_line(LineEnd how);

  ReadableFile& file_;
  // Left unset: a read fills what is used of it.
  std::unique_ptr<char[]> buffer_;
  std::size_t position_ = 0;
  std::size_t length_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  // The bytes the last read put into the buffer, those after a Ctrl-Z
  // included; length_ stops at the Ctrl-Z.
  std::size_t filled_ = 0;
  std::int64_t end_mark_ = -1;
  // Where read_after_mark goes on from in the buffer; filled_ once it has
  // handed out what the buffer held.
  std::size_t after_mark_at_ = 0;
  bool reading_after_mark_ = false;
  // A line's head was read and its LF (or the end of the input) not yet met.
  bool in_line_ = false;
  // The line's last byte so far was a CR, which was dropped.
  bool after_cr_ = false;
  bool stray_cr_ = false;
  LineEnd line_end_ = LineEnd::kEndOfInput;
  // Where in the file buffer_[0] stands, and where the next read starts.
  std::int64_t buffer_start_ = 0;
  std::int64_t next_read_at_ = 0;
};

// Writes a DOS text file: every LF becomes CR LF, no other byte changes.
// Buffered; a failed write is remembered and reported by ok() and flush().
// Bytes not flushed when the writer is destroyed are dropped: the file may be
// gone by then, and only a checked flush counts as written.
class DosTextWriter {
 public:
  explicit DosTextWriter(WritableFile& file);

  void write(std::string_view text);
  // Writes bytes that are in DOS form already, as they are.
  void write_as_is(std::string_view bytes);
  // Hands the buffered bytes to the file; false when any write failed.
  bool flush();
  bool ok() const { return ok_; }

 private:
  WritableFile& file_;
  std::vector<char> buffer_;
  bool ok_ = true;
};

}  // namespace caps

#endif  // PLATFORM_DOS_TEXT_H_
