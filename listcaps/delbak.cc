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
constexpr char kShellQuote = '\'';
// A ' closes the quotes, an escaped one stands for itself, and they open
// again.
constexpr std::string_view kShellQuoteInQuotes = "'\\''";
constexpr const char* kShellRemove = "rm -f -- ";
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

bool is_unsafe_in_any_script(char c) {
  return is_control_byte(static_cast<unsigned char>(c)) ||
         kUnsafeBytes.find(c) != std::string_view::npos;
}

}  // namespace

const char* script_name(BackupScript script) {
  return script == BackupScript::kSh ? kDelbakShName : kDelbakName;
}

DelbakPath classify_delbak_path(std::string_view path) {
  if (would_become_network_path(path)) return DelbakPath::kUnsafe;
  bool quoted = false;
  for (char c : path) {
    if (is_unsafe_in_any_script(c) || c == kDelayedExpansionMark) {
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

std::string shell_quoted(std::string_view text) {
  std::string quoted(1, kShellQuote);
  for (char c : text) {
    if (c == kShellQuote) {
      quoted += kShellQuoteInQuotes;
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back(kShellQuote);
  return quoted;
}

bool shell_path_refused(std::string_view system_path) {
  if (system_path.empty()) return true;
  for (char c : system_path) {
    if (is_unsafe_in_any_script(c)) return true;
  }
  return false;
}

std::string delbak_sh_line(std::string_view system_path) {
  return kShellRemove + shell_quoted(system_path) + "\n";
}

std::string delbak_sh_start(std::string_view directory) {
  return "#!/bin/sh\nset -u\ncd -- " + shell_quoted(directory) +
         " || exit 1\n";
}

namespace {

constexpr const char* kNotRegularReason = "not a regular file";
constexpr const char* kNoCurrentDirectoryReason =
    "the current directory cannot be told";

}  // namespace

DelbakFile::DelbakFile(FileSystem& fs, BackupScript script)
    : fs_(fs), script_(script) {}

DelbakFile::~DelbakFile() { discard(); }

bool delbak_replaceable(FileSystem& fs, std::string& reason,
                        BackupScript script) {
  const char* name = script_name(script);
  FileIdentity existing;
  if (!fs.identity(name, existing) || fs.plain_file_exists(name)) {
    return true;
  }
  reason = kNotRegularReason;
  return false;
}

bool DelbakFile::create() {
  fs_.remove_stale_temporaries(name());
  if (!delbak_replaceable(fs_, failure_reason_, script_)) return false;
  // Asked before anything is made: without it the script has nowhere to
  // go, and its relative paths would be taken from wherever it is started.
  std::string directory;
  if (script_ == BackupScript::kSh && !fs_.current_directory(directory)) {
    failure_reason_ = fs_.last_error();
    if (failure_reason_.empty()) failure_reason_ = kNoCurrentDirectoryReason;
    return false;
  }
  FileIdentity existing;
  const bool replacing = fs_.identity(name(), existing);
  {
    InterruptHold hold(fs_);
    file_ = fs_.create_temporary_beside(name(), temporary_path_);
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
  write_line(script_ == BackupScript::kSh ? delbak_sh_start(directory)
                                          : kDelbakFirstLine);
  return writer_->ok();
}

// delbak.bat is a DOS text file; the shell's lines end in LF alone, so
// they are written as they stand.
void DelbakFile::write_line(std::string_view line) {
  if (script_ == BackupScript::kSh) {
    writer_->write_as_is(line);
  } else {
    writer_->write(line);
  }
}

bool DelbakFile::take_settings(bool replacing) {
  if (!replacing) {
    // Where the permissions cannot be set, the new file stays its
    // creator's alone, which is no harm; a script without its execute bit
    // still runs as "sh delbak.sh".
    fs_.give_default_settings(*file_);
    if (script_ == BackupScript::kSh) fs_.give_owner_execute(*file_);
    return true;
  }
  std::unique_ptr<ReadableFile> former = fs_.open_for_reading(name());
  // A delbak.bat this run may not read keeps its replacement private.
  if (!former) return true;
  SettingsCarried carried;
  return fs_.carry_settings(*former, *file_, carried) &&
         !carried.more_readable;
}

bool delbak_refuses(FileSystem& fs, const DelbakArea& area,
                    BackupScript script) {
  if (script == BackupScript::kSh) {
    if (area.backup_system.empty() || shell_path_refused(area.line_path)) {
      return true;
    }
  } else if (classify_delbak_path(area.line_path) == DelbakPath::kUnsafe) {
    return true;
  }
  return !area.backup_system.empty() &&
         fs.backup_is_listing_entry(area.listing_system, area.backup_system);
}

DelbakLine DelbakFile::add_area(const DelbakArea& area) {
  if (delbak_refuses(fs_, area, script_)) return DelbakLine::kRefused;
  write_line(script_ == BackupScript::kSh ? delbak_sh_line(area.line_path)
                                          : delbak_line(area.line_path));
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
  if (written && closed && fs_.rename_replacing(temporary_path_, name())) {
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
