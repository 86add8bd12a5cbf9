#ifndef FUZZ_FUZZ_BOARD_H_
#define FUZZ_FUZZ_BOARD_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen_buffer.h"
#include "tests/support/memory_file_system.h"

namespace caps {

// Takes a fuzz input apart, front to back; past its end it gives zeros and
// empty texts, so that every input means something.
class InputBytes {
 public:
  InputBytes(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size) {}
  unsigned byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool at_end() const { return at_ >= size_; }
  // A text of a length the input gives, at most `most` bytes.
  std::string text(std::size_t most);
  std::string rest();

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The bytes a text of the board's own files cannot hold as a line's text
// (CR, LF, Ctrl-Z, NUL) made into `_`.
std::string without_line_bytes(std::string text);

// One 256-byte area record.
struct RecordFields {
  std::string name;
  std::string listing_dir;
  bool preview = false;
  bool cdrom = false;
  bool free_download = false;
};
std::string area_record(const RecordFields& fields);

// The six lines of a configuration file.
std::string config_file(const std::string& board_name,
                        const std::string& list_path,
                        const std::string& free_text_1,
                        const std::string& free_text_2,
                        const std::string& cdrom_dir, int header_number);

// A moment of the clock, from the input.
struct Moment {
  int year = 2024;
  int month = 3;
  int day = 9;
  int hour = 14;
  int minute = 5;
};
Moment moment_from(InputBytes& in);

// Runs LISTCAPS or DISCCAPS in-process on the file system, at the moment,
// with a random draw of 0; the exit status.
int run_program(bool listcaps, FileSystem& fs, const Moment& moment,
                const std::vector<std::string>& args, ScreenBuffer& screen);

}  // namespace caps

#endif  // FUZZ_FUZZ_BOARD_H_
