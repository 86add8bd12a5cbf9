#ifndef PLATFORM_DOS_TEXT_H_
#define PLATFORM_DOS_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace caps {

constexpr char kCtrlZ = 0x1A;
constexpr std::size_t kTextBufferSize = 64 * 1024;

// Reads a DOS text file: every CR byte is dropped wherever it stands, and the
// first Ctrl-Z ends the input as if the file ended there. Buffered.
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
  // True once a read of the file reported an error.
  bool failed() const { return failed_; }
  // Starts again from the first byte; false on error.
  bool rewind();

 private:
  bool fill();

  ReadableFile& file_;
  std::vector<char> buffer_;
  std::size_t position_ = 0;
  std::size_t length_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

// Writes a DOS text file: every LF becomes CR LF, no other byte changes.
// Buffered; a failed write is remembered and reported by ok() and flush().
// Bytes not flushed when the writer is destroyed are dropped: the file may be
// gone by then, and only a checked flush counts as written.
class DosTextWriter {
 public:
  explicit DosTextWriter(WritableFile& file);

  void write(std::string_view text);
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
