/*
 * Stands between the programs under test and the real file system. Methods that take a path ask
 * is_confined first, and a refused path gets a failure value, or no action, without reaching
 * real_. Files opened for reading are wrapped in ShortReadFile while a read limit is set, and the
 * methods that pass an open file back to real_ take that wrapper off again. The two free functions
 * at the end use the FileSystem interface alone, so they work with or without limits.
 */
#include "fuzz/fuzz_file_system.h"

#include <algorithm>
#include <string_view>

namespace caps {

namespace {

// Reads of at most a set number of bytes.
class ShortReadFile : public ReadableFile {
 public:
  // Takes ownership of the file. The limit must not be 0, since a read of 0 bytes looks like the
  // end of the file; both places that build this class check for that first.
  ShortReadFile(std::unique_ptr<ReadableFile> file, std::size_t limit)
      : file_(std::move(file)), limit_(limit) {}
  long read(char* buffer, std::size_t size) override {
    // With a limit of 3, a caller offering a 4096-byte buffer gets at most 3 bytes a call and has
    // to go on reading until it gets 0.
    return file_->read(buffer, std::min(size, limit_));
  }
  bool rewind() override { return file_->rewind(); }
  bool identity(FileIdentity& out) override { return file_->identity(out); }
  LeaseResult take_read_lease(long& wait_left_ms) override {
    return file_->take_read_lease(wait_left_ms);
  }
  LeaseLook look_at_lease() override { return file_->look_at_lease(); }
  void give_back_lease() override { file_->give_back_lease(); }
  // Lends the wrapped file to calls that need the object real_ itself handed out; ownership stays
  // here.
  ReadableFile& inner() { return *file_; }

 private:
  std::unique_ptr<ReadableFile> file_;
  std::size_t limit_;
};

}  // namespace

FuzzFileSystem::FuzzFileSystem() : real_(open_system_file_system()) {}

// Judges the text of the path, component by component, without asking the disk. "a/..b" passes
// because only a component that is exactly ".." counts, while "a/../b" is refused although it
// would end up inside.
bool FuzzFileSystem::is_confined(const std::string& path) {
  // The system sees the path up to its first NUL only.
  std::string_view seen(path.c_str());
  // An empty path, or one that begins with a NUL, counts as confined and goes on to real_; a
  // leading slash is refused.
  if (seen.empty() || seen.front() == '/') return seen.empty();
  while (!seen.empty()) {
    std::size_t slash = seen.find('/');
    std::string_view component = seen.substr(0, slash);
    if (component == "..") return false;
    // The last component has no slash after it. Without this stop, slash + 1 would wrap round to 0
    // and the loop would never advance.
    if (slash == std::string_view::npos) break;
    seen.remove_prefix(slash + 1);
  }
  return true;
}

std::unique_ptr<ReadableFile> FuzzFileSystem::open_for_reading(
    const std::string& path) {
  if (!is_confined(path)) return nullptr;
  std::unique_ptr<ReadableFile> file = real_->open_for_reading(path);
  // A failed open stays null instead of becoming a wrapper around nothing. The limit is taken at
  // the time of opening, so a later limit_reads leaves files already open as they are.
  if (!file || read_limit_ == 0) return file;
  return std::make_unique<ShortReadFile>(std::move(file), read_limit_);
}

std::unique_ptr<WritableFile> FuzzFileSystem::create_or_replace(
    const std::string& path) {
  return is_confined(path) ? real_->create_or_replace(path) : nullptr;
}

std::unique_ptr<WritableFile> FuzzFileSystem::create_new(
    const std::string& path) {
  return is_confined(path) ? real_->create_new(path) : nullptr;
}

std::unique_ptr<WritableFile> FuzzFileSystem::create_private(
    const std::string& path) {
  return is_confined(path) ? real_->create_private(path) : nullptr;
}

bool FuzzFileSystem::carry_settings(ReadableFile& former, WritableFile& fresh,
                                    SettingsCarried& out) {
  // The cast gives null for a file opened without a limit, which is then passed on as it is. One
  // unwrapping is enough, because wrappers are only put around files that come straight from
  // real_.
  auto* short_read = dynamic_cast<ShortReadFile*>(&former);
  return real_->carry_settings(
      short_read != nullptr ? short_read->inner() : former, fresh, out);
}

bool FuzzFileSystem::give_default_settings(WritableFile& fresh) {
  return real_->give_default_settings(fresh);
}

bool FuzzFileSystem::give_owner_execute(WritableFile& fresh) {
  return real_->give_owner_execute(fresh);
}

bool FuzzFileSystem::current_directory(std::string& out) {
  return real_->current_directory(out);
}

bool FuzzFileSystem::link_chain(const std::string& path, LinkChain& out) {
  return is_confined(path) && real_->link_chain(path, out);
}

OpenResult FuzzFileSystem::open_regular(const std::string& path,
                                        long& wait_left_ms,
                                        std::unique_ptr<ReadableFile>& out) {
  // Cleared before the path is judged, so that a refused path cannot leave the caller holding a
  // file from an earlier call.
  out.reset();
  if (!is_confined(path)) return OpenResult::kFailed;
  std::unique_ptr<ReadableFile> file;
  OpenResult result = real_->open_regular(path, wait_left_ms, file);
  // The result is handed back unchanged in either case; wrapping depends on whether there is a
  // file, not on which result came with it.
  if (!file || read_limit_ == 0) {
    out = std::move(file);
  } else {
    out = std::make_unique<ShortReadFile>(std::move(file), read_limit_);
  }
  return result;
}

bool FuzzFileSystem::directory_links(const std::string& path,
                                     std::vector<DirectoryLink>& out) {
  // Emptied first, so a refusal leaves no entries from an earlier call.
  out.clear();
  return is_confined(path) && real_->directory_links(path, out);
}

bool FuzzFileSystem::plain_file_exists(const std::string& path) {
  return is_confined(path) && real_->plain_file_exists(path);
}

bool FuzzFileSystem::is_symbolic_link(const std::string& path) {
  return is_confined(path) && real_->is_symbolic_link(path);
}

bool FuzzFileSystem::identity(const std::string& path, FileIdentity& out) {
  return is_confined(path) && real_->identity(path, out);
}

bool FuzzFileSystem::remove(const std::string& path) {
  return is_confined(path) && real_->remove(path);
}

bool FuzzFileSystem::rename_no_replace(const std::string& from,
                                       const std::string& to) {
  // Both names must be confined: a rename could otherwise carry a file out of the directory or
  // bring one in.
  return is_confined(from) && is_confined(to) &&
         real_->rename_no_replace(from, to);
}

bool FuzzFileSystem::rename_replacing(const std::string& from,
                                      const std::string& to) {
  return is_confined(from) && is_confined(to) &&
         real_->rename_replacing(from, to);
}

LinkResult FuzzFileSystem::hard_link(const std::string& existing,
                                     const std::string& new_name) {
  // The path check comes before the refusal switch, so a path that leads outside gives kFailed
  // even while links are refused; kNotSupported is kept for names that could have been tried.
  if (!is_confined(existing) || !is_confined(new_name)) {
    return LinkResult::kFailed;
  }
  if (refuse_hard_links_) return LinkResult::kNotSupported;
  return real_->hard_link(existing, new_name);
}

LinkResult FuzzFileSystem::link_open_file(ReadableFile& file,
                                          const std::string& new_name) {
  if (!is_confined(new_name)) return LinkResult::kFailed;
  if (refuse_hard_links_) return LinkResult::kNotSupported;
  // As in carry_settings, real_ must be given its own file object and not the short-read wrapper.
  auto* short_read = dynamic_cast<ShortReadFile*>(&file);
  return real_->link_open_file(
      short_read != nullptr ? short_read->inner() : file, new_name);
}

bool FuzzFileSystem::same_file_system(const std::string& a,
                                      const std::string& b) {
  return is_confined(a) && is_confined(b) && real_->same_file_system(a, b);
}

bool FuzzFileSystem::backup_is_listing_entry(const std::string& listing,
                                             const std::string& backup) {
  // Unable to tell, the caller must keep its hands off the backup.
  if (!is_confined(listing) || !is_confined(backup)) return true;
  return real_->backup_is_listing_entry(listing, backup);
}

std::unique_ptr<WritableFile> FuzzFileSystem::create_temporary_beside(
    const std::string& path, std::string& temporary_path) {
  // On refusal temporary_path keeps whatever the caller had in it; only the null result tells.
  if (!is_confined(path)) return nullptr;
  return real_->create_temporary_beside(path, temporary_path);
}

void FuzzFileSystem::remove_stale_temporaries(const std::string& path) {
  if (is_confined(path)) real_->remove_stale_temporaries(path);
}

DirectoryListing FuzzFileSystem::list_directory(
    const std::string& directory, std::vector<std::string>& names) {
  names.clear();
  // A directory outside is reported as missing, with names already empty.
  if (!is_confined(directory)) return DirectoryListing::kMissing;
  return real_->list_directory(directory, names);
}

long FuzzFileSystem::lease_break_ms() { return real_->lease_break_ms(); }

void FuzzFileSystem::remove_if_interrupted(const std::string& path,
                                           bool wanted) {
  // The request is dropped for a path outside, whether it sets or withdraws the wish.
  if (is_confined(path)) real_->remove_if_interrupted(path, wanted);
}

bool read_whole_file(FileSystem& fs, const std::string& path,
                     std::string& bytes) {
  bytes.clear();
  std::unique_ptr<ReadableFile> file = fs.open_for_reading(path);
  if (!file) return false;
  char buffer[4096];
  long got;
  // Goes on until a read gives 0 or less, so short reads only mean more rounds.
  while ((got = file->read(buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  // Tells the end of the file (0) from a read error (negative). An empty file gives true and no
  // bytes; after an error, bytes still holds what was read before it.
  return got == 0;
}

bool write_whole_file(FileSystem& fs, const std::string& path,
                      const std::string& bytes) {
  std::unique_ptr<WritableFile> file = fs.create_or_replace(path);
  // The result of close counts too, since a write error may first show there. A failed open or
  // write ends the chain before close is called.
  return file && file->write(bytes.data(), bytes.size()) && file->close();
}

}  // namespace caps
