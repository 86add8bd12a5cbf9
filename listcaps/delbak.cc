#include "listcaps/delbak.h"

namespace caps {

namespace {

constexpr const char* kDelbakFirstLine = "@ECHO OFF\n";
constexpr unsigned char kLastControlByte = 0x1F;
constexpr unsigned char kDeleteByte = 0x7F;
// Redirection, pipes, wildcards and the quote itself.
constexpr std::string_view kUnsafeBytes = "\"<>|*?";
// What cmd's delayed expansion expands, quoted or not.
constexpr char kDelayedExpansionMark = '!';
// Bytes the interpreter splits a command at or expands; 0xFF is a blank to
// it, like a space.
constexpr std::string_view kQuotedBytes = " &^(),;=%\xFF";
// The interpreter reads a / as the start of a switch, so every / of a path
// is written as the separator DOS and Windows read.
constexpr char kSlash = '/';
constexpr char kBackslash = '\\';

bool is_control_byte(unsigned char c) {
  return c <= kLastControlByte || c == kDeleteByte;
}

bool is_separator(char c) { return c == kSlash || c == kBackslash; }

// Written with backslashes, two separators in front name a network share
// (\\host\share), and Windows would contact that host. Only a path the
// board wrote as \\SERVER\... names one; //, /\ and \/ would be made into
// one here.
bool would_become_network_path(std::string_view path) {
  return path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]) &&
         !(path[0] == kBackslash && path[1] == kBackslash);
}

}  // namespace

DelbakPath classify_delbak_path(std::string_view path) {
  if (would_become_network_path(path)) return DelbakPath::kUnsafe;
  bool quoted = false;
  for (char c : path) {
    if (is_control_byte(static_cast<unsigned char>(c)) ||
        kUnsafeBytes.find(c) != std::string_view::npos ||
        c == kDelayedExpansionMark) {
      return DelbakPath::kUnsafe;
    }
    if (kQuotedBytes.find(c) != std::string_view::npos) quoted = true;
  }
  return quoted ? DelbakPath::kQuoted : DelbakPath::kPlain;
}

std::string delbak_line(std::string_view backup_path) {
  const bool quoted = classify_delbak_path(backup_path) == DelbakPath::kQuoted;
  std::string line = "del ";
  if (quoted) line.push_back('"');
  for (char c : backup_path) {
    if (c == kSlash) c = kBackslash;
    if (quoted && c == '%') line.push_back('%');
    line.push_back(c);
  }
  if (quoted) line.push_back('"');
  return line + "\n";
}

namespace {

constexpr const char* kNotRegularReason = "not a regular file";

}  // namespace

DelbakFile::DelbakFile(FileSystem& fs) : fs_(fs) {}

DelbakFile::~DelbakFile() { discard(); }

bool delbak_replaceable(FileSystem& fs, std::string& reason) {
  FileIdentity existing;
  if (!fs.identity(kDelbakName, existing) || fs.plain_file_exists(kDelbakName)) {
    return true;
  }
  reason = kNotRegularReason;
  return false;
}

bool DelbakFile::create() {
  fs_.remove_stale_temporaries(kDelbakName);
  if (!delbak_replaceable(fs_, failure_reason_)) return false;
  FileIdentity existing;
  const bool replacing = fs_.identity(kDelbakName, existing);
  {
    InterruptHold hold(fs_);
    file_ = fs_.create_temporary_beside(kDelbakName, temporary_path_);
    if (!file_) {
      failure_reason_ = fs_.last_error();
      return false;
    }
    fs_.remove_if_interrupted(temporary_path_, true);
  }
  if (!take_settings(replacing)) {
    discard();
    return false;
  }
  writer_ = std::make_unique<DosTextWriter>(*file_);
  writer_->write(kDelbakFirstLine);
  return writer_->ok();
}

bool DelbakFile::take_settings(bool replacing) {
  if (!replacing) {
    // Where the permissions cannot be set, the new file stays its
    // creator's alone, which is no harm.
    fs_.give_default_settings(*file_);
    return true;
  }
  std::unique_ptr<ReadableFile> former = fs_.open_for_reading(kDelbakName);
  // A delbak.bat this run may not read keeps its replacement private.
  if (!former) return true;
  SettingsCarried carried;
  return fs_.carry_settings(*former, *file_, carried) &&
         !carried.more_readable;
}

bool delbak_refuses(FileSystem& fs, const DelbakArea& area) {
  if (classify_delbak_path(area.line_path) == DelbakPath::kUnsafe) return true;
  return !area.backup_system.empty() &&
         fs.backup_is_listing_entry(area.listing_system, area.backup_system);
}

DelbakLine DelbakFile::add_area(const DelbakArea& area) {
  if (delbak_refuses(fs_, area)) return DelbakLine::kRefused;
  writer_->write(delbak_line(area.line_path));
  return writer_->ok() ? DelbakLine::kWritten : DelbakLine::kWriteFailed;
}

DelbakLine DelbakFile::add_area(const std::string& listing_path,
                                const std::string& backup_path) {
  return add_area(DelbakArea{backup_path, listing_path, backup_path});
}

bool DelbakFile::commit() {
  // Each step's reason is taken at once: the close after a failed write
  // would leave none.
  bool written = writer_->flush() && file_->flush_to_disk();
  if (!written) failure_reason_ = fs_.last_error();
  writer_.reset();
  bool closed = file_->close();
  if (written && !closed) failure_reason_ = fs_.last_error();
  file_.reset();
  if (written && closed && fs_.rename_replacing(temporary_path_, kDelbakName)) {
    fs_.remove_if_interrupted(temporary_path_, false);
    temporary_path_.clear();
    return true;
  }
  if (written && closed) failure_reason_ = fs_.last_error();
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
