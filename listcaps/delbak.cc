#include "listcaps/delbak.h"

namespace caps {

namespace {

constexpr const char* kDelbakFirstLine = "@ECHO OFF\n";
constexpr unsigned char kLastControlByte = 0x1F;
constexpr unsigned char kDeleteByte = 0x7F;
// Redirection, pipes, wildcards and the quote itself.
constexpr std::string_view kUnsafeBytes = "\"<>|*?";
// Bytes the interpreter splits a command at or expands.
constexpr std::string_view kQuotedBytes = " &^(),;=%";

bool is_control_byte(unsigned char c) {
  return c <= kLastControlByte || c == kDeleteByte;
}

}  // namespace

DelbakPath classify_delbak_path(std::string_view path) {
  bool quoted = false;
  for (char c : path) {
    if (is_control_byte(static_cast<unsigned char>(c)) ||
        kUnsafeBytes.find(c) != std::string_view::npos) {
      return DelbakPath::kUnsafe;
    }
    if (kQuotedBytes.find(c) != std::string_view::npos) quoted = true;
  }
  return quoted ? DelbakPath::kQuoted : DelbakPath::kPlain;
}

std::string delbak_line(std::string_view backup_path) {
  std::string line = "del ";
  if (classify_delbak_path(backup_path) != DelbakPath::kQuoted) {
    line.append(backup_path);
    return line + "\n";
  }
  line.push_back('"');
  for (char c : backup_path) {
    if (c == '%') line.push_back('%');
    line.push_back(c);
  }
  return line + "\"\n";
}

DelbakFile::DelbakFile(FileSystem& fs) : fs_(fs) {}

DelbakFile::~DelbakFile() { discard(); }

bool DelbakFile::create() {
  fs_.remove_stale_temporaries(kDelbakName);
  FileIdentity existing;
  if (fs_.identity(kDelbakName, existing) &&
      !fs_.plain_file_exists(kDelbakName))
    return false;
  file_ = fs_.create_temporary_beside(kDelbakName, temporary_path_);
  if (!file_) return false;
  fs_.remove_if_interrupted(temporary_path_, true);
  writer_ = std::make_unique<DosTextWriter>(*file_);
  writer_->write(kDelbakFirstLine);
  return writer_->ok();
}

DelbakLine DelbakFile::add_area(const std::string& listing_path,
                                const std::string& backup_path) {
  if (classify_delbak_path(backup_path) == DelbakPath::kUnsafe ||
      fs_.backup_is_listing_entry(listing_path, backup_path)) {
    return DelbakLine::kRefused;
  }
  writer_->write(delbak_line(backup_path));
  return writer_->ok() ? DelbakLine::kWritten : DelbakLine::kWriteFailed;
}

bool DelbakFile::commit() {
  bool written = writer_->flush() && file_->flush_to_disk();
  writer_.reset();
  bool closed = file_->close();
  file_.reset();
  if (written && closed && fs_.rename_replacing(temporary_path_, kDelbakName)) {
    fs_.remove_if_interrupted(temporary_path_, false);
    temporary_path_.clear();
    return true;
  }
  discard();
  return false;
}

void DelbakFile::discard() {
  writer_.reset();
  file_.reset();
  if (!temporary_path_.empty()) {
    fs_.remove(temporary_path_);
    fs_.remove_if_interrupted(temporary_path_, false);
  }
  temporary_path_.clear();
}

}  // namespace caps
