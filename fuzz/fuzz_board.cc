/*
 * Builds a board's input from fuzz bytes and runs LISTCAPS or DISCCAPS on it in-process. The
 * InputBytes readers share one position that moves forward, so the order of a target's calls is
 * the layout of its input. The record and configuration builders return bytes for the caller to
 * store in the file system it then hands to run_program.
 */
#include "fuzz/fuzz_board.h"

#include <algorithm>
#include <sstream>

#include "disccaps/disccaps_entry.h"
#include "listcaps/listcaps_entry.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/random.h"

namespace caps {

namespace {

constexpr std::size_t kRecordSize = 256;
constexpr std::size_t kNameOffset = 2;
constexpr std::size_t kDirOffset = 43;
constexpr std::size_t kPreviewOffset = 165;
constexpr std::size_t kCdromOffset = 167;
constexpr std::size_t kFreeOffset = 169;

// Writes a length byte, then the text over the bytes after it, leaving the record's size as it
// was. The caller must cut the text to its field: a 40-byte name at offset 2 ends at 42, just
// before the directory's length byte at 43.
void put_text(std::string& record, std::size_t offset, const std::string& text) {
  record[offset] = static_cast<char>(text.size());
  record.replace(offset + 1, text.size(), text);
}

}  // namespace

std::string InputBytes::text(std::size_t most) {
  // Modulo most + 1 lets the full length occur: for most 72, a length byte of 200 gives 54, cut to
  // 10 if only 10 bytes remain.
  std::size_t length = byte() % (most + 1);
  // The inner min keeps the unsigned subtraction from wrapping if at_ is past the end.
  length = std::min(length, size_ - std::min(at_, size_));
  std::string out(reinterpret_cast<const char*>(data_) + at_, length);
  at_ += length;
  return out;
}

std::string InputBytes::rest() {
  if (at_ >= size_) return std::string();
  std::string out(reinterpret_cast<const char*>(data_) + at_, size_ - at_);
  at_ = size_;
  return out;
}

std::string without_line_bytes(std::string text) {
  for (char& c : text) {
    // Replaced one for one, since any of these could end or alter a configuration line and shift
    // the fields after it.
    if (c == '\r' || c == '\n' || c == 0x1A || c == '\0') c = '_';
  }
  return text;
}

std::string area_record(const RecordFields& fields) {
  std::string record(kRecordSize, '\0');
  put_text(record, kNameOffset, fields.name.substr(0, 40));
  put_text(record, kDirOffset, fields.listing_dir.substr(0, 60));
  record[kPreviewOffset] = fields.preview ? 1 : 0;
  record[kCdromOffset] = fields.cdrom ? 1 : 0;
  record[kFreeOffset] = fields.free_download ? 1 : 0;
  return record;
}

std::string config_file(const std::string& board_name,
                        const std::string& list_path,
                        const std::string& free_text_1,
                        const std::string& free_text_2,
                        const std::string& cdrom_dir, int header_number) {
  return board_name + "\r\n" + list_path + "\r\n" + free_text_1 + "\r\n" +
         free_text_2 + "\r\n" + cdrom_dir + "\r\n" +
         std::to_string(header_number) + "\r\n";
}

Moment moment_from(InputBytes& in) {
  Moment m;
  unsigned when = in.byte();
  m.hour = static_cast<int>(when % 24);
  m.minute = static_cast<int>(in.byte() % 60);
  unsigned date = in.byte();
  m.month = static_cast<int>(1 + date % 12);
  // Modulo 28 keeps the day valid in every month; a date byte of 27 gives month 4, day 3.
  m.day = static_cast<int>(1 + (date / 12) % 28);
  // 1980 to 2107: both centuries of the two-digit year.
  m.year = static_cast<int>(1980 + (when / 24) * 12 + (date % 12));
  return m;
}

int run_program(bool listcaps, FileSystem& fs, const Moment& moment,
                const std::vector<std::string>& args, ScreenBuffer& screen) {
  FixedClock clock(Date{moment.year, moment.month, moment.day},
                   TimeOfDay{moment.hour, moment.minute, 0});
  // A fixed draw and clock make a run repeatable from its input alone.
  FixedRandom random(0);
  std::ostringstream output;
  Platform platform{screen, fs, clock, random, output, output};
  return listcaps ? run_listcaps(platform, args) : run_disccaps(platform, args);
}

}  // namespace caps
