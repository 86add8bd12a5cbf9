/*
 * Turns a path as the board's files spell it into one this system can open.
 * BoardPathResolver::resolve() cuts and checks the text, lets system paths through, and otherwise
 * finds a starting directory and walks the components from there, matching each against the disk.
 * A failure travels as a problem and a reason in the ResolvedPath, which the functions at the end
 * turn into messages. The resolver keeps the directory lists it reads on the way, so later calls
 * on the same object can reuse them.
 */
#include "core/board_path.h"

#include <algorithm>

#include "core/listing_rewrite.h"

namespace caps {

namespace {

constexpr unsigned char kLastControlByte = 0x1F;
constexpr unsigned char kDeleteByte = 0x7F;
// The separators and the colon are not here, since they are part of a path's own syntax.
constexpr std::string_view kUnholdableMarks = "<>\"|*?";

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Only a to z change; bytes above 0x7F stay as they are, so accented letters match only when they
// are the same byte.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool equal_ignoring_ascii_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// Nothing need follow the colon: "C:" and "C:FILES" count as well as "C:\FILES".
bool has_drive_letter(std::string_view path) {
  return path.size() >= 2 && is_letter(path[0]) && path[1] == ':';
}

bool begins_with_two_slashes(std::string_view path) {
  return path.size() >= 2 && path[0] == '/' && path[1] == '/';
}

// Two leading separators with a "\" among them ("\\", "\/", "/\") are a
// network path, as DOS and Windows read them; "//" is a Linux path's root.
bool is_network_form(std::string_view path) {
  return path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]) &&
         !begins_with_two_slashes(path);
}

// A component as DOS and Win32 store it: trailing spaces and dots dropped.
// "." and ".." are kept; a component of dots alone names the directory
// it is in.
std::string stored_form(std::string_view component) {
  // Tested first, because the trimming below would reduce ".." to nothing. "NAME. ." becomes
  // "NAME", while "." and "..." become empty and are then left out of the path.
  if (component == "..") return std::string(component);
  std::size_t end = component.find_last_not_of(" .");
  if (end == std::string_view::npos) return "";
  return std::string(component.substr(0, end + 1));
}

// Empty parts are dropped, so leading, doubled and trailing separators leave no trace:
// "\FILES\\A.ZIP" gives "FILES" and "A.ZIP". A caller that cares about a leading or trailing
// separator must look at the path itself.
std::vector<std::string> components_of(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = at;
    while (end < path.size() && !is_separator(path[end])) ++end;
    std::string part = stored_form(path.substr(at, end - at));
    if (!part.empty()) parts.push_back(std::move(part));
    at = end + 1;
  }
  return parts;
}

std::string drive_text(char letter) { return std::string(1, letter) + ":"; }

std::string join(const std::string& directory, const std::string& name,
                 char separator) {
  // An empty directory is the current one; putting a separator before the name would make the path
  // start at the root instead.
  if (directory.empty()) return name;
  if (is_separator(directory.back())) return directory + name;
  return directory + separator + name;
}

}  // namespace

// The marks named in this text are those of kUnholdableMarks, so the two must change together.
const char* const kBoardPathsHelp =
    "Paths from the board's files with a drive letter or a \\ are DOS paths:\n"
    "\\ separates directories, X: is the directory --drive X:=DIR gives (a\n"
    "drive with no mapping, a network path, or a rooted path with no current\n"
    "drive names no file here), and each name is matched to the entry equal\n"
    "to it ignoring case, one spelled exactly winning; two that differ only\n"
    "in case are refused. A path with a control character or one of\n"
    "< > \" | * ? names no file. --dry-run reads everything as the run would,\n"
    "changes nothing, and prints one tab-separated line per area: area,\n"
    "action, board path, the path it names here, files and bytes.\n";

// Takes an unsigned char so that bytes from 0x80 up do not turn negative and pass for control
// characters; callers cast before the call. NUL is let through, as it ends a path and is cut off
// before this test.
bool is_unholdable_byte(unsigned char c) {
  return (c != 0 && c <= kLastControlByte) || c == kDeleteByte ||
         kUnholdableMarks.find(static_cast<char>(c)) != std::string_view::npos;
}

// Where the translated path begins, and whether its ".." may climb.
struct BoardPathResolver::Start {
  std::string root;        // the drive's directory, or "" for the current one
  bool at_drive_root = false;
  // A view into the text being resolved, so it must not outlive that call.
  std::string_view rest;   // the components after the root
};

BoardPathResolver::BoardPathResolver(FileSystem& fs, const RunOptions& options,
                                     PathRules rules)
    : fs_(fs),
      drives_(options.drives),
      current_drive_(options.current_drive),
      rules_(rules) {
  // With a single mapping and no current drive given, that drive becomes the current one: given
  // only C: as /bbs, "\FILES" means /bbs/FILES. With two or more mappings the choice stays open,
  // and a rooted DOS path is refused.
  if (current_drive_ == 0 && drives_.size() == 1) {
    current_drive_ = drives_.front().letter;
  }
}

// Only the letter asked for is raised to upper case, so the mappings must hold upper-case letters
// already. The first mapping of a letter wins; null means there is none.
const DriveMapping* BoardPathResolver::drive(char letter) const {
  for (const DriveMapping& mapping : drives_) {
    if (mapping.letter == upper(letter)) return &mapping;
  }
  return nullptr;
}

// Decides where the walk begins and removes the drive from the text. The network test must come
// before the one for a single leading separator, which "\\" would pass too. False means the
// problem and reason are set in the result.
bool BoardPathResolver::find_start(std::string_view path, Start& start,
                                   ResolvedPath& out) {
  char letter = 0;
  if (has_drive_letter(path)) {
    letter = upper(path[0]);
    // Whatever follows the colon is taken from the drive's mapped directory, so "C:FILES" and
    // "C:\FILES" come to the same path.
    start.rest = path.substr(2);
  } else if (is_network_form(path)) {
    out.problem = PathProblem::kNetworkPath;
    out.reason = "a network path names no file here";
    return false;
  } else if (!path.empty() && is_separator(path[0])) {
    letter = current_drive_;
    start.rest = path;
    if (letter == 0) {
      out.problem = PathProblem::kNoCurrentDrive;
      out.reason =
          "the path is on the current drive, and none is given; name it with "
          "--current-drive X:";
      return false;
    }
  } else {
    // A relative path keeps an empty root and is not at a drive root, so its ".." may climb above
    // the current directory.
    start.rest = path;
    return true;
  }
  const DriveMapping* mapping = drive(letter);
  if (mapping == nullptr) {
    out.problem = PathProblem::kUnmappedDrive;
    out.reason = "drive " + drive_text(letter) +
                 " has no mapping; give one with --drive " + drive_text(letter) +
                 "=DIR";
    return false;
  }
  start.root = mapping->directory;
  start.at_drive_root = true;
  out.mapped = true;
  return true;
}

// Returns the names in a directory, or null with the problem set when it cannot be read. With
// keep, the list stays for the resolver's lifetime and entries made later do not show in it.
// Without keep, the result is the shared entries_ buffer, which the next listing overwrites, so
// use it before calling again.
const std::vector<std::string>* BoardPathResolver::entries_of(
    const std::string& directory, bool keep, ResolvedPath& out) {
  auto kept = directories_.find(directory);
  if (kept != directories_.end()) return &kept->second;
  switch (fs_.list_directory(directory, entries_)) {
    case DirectoryListing::kListed:
      if (!keep) return &entries_;
      return &directories_.emplace(directory, std::move(entries_)).first->second;
    case DirectoryListing::kMissing:
      // A missing directory counts as an empty one: names below it keep the board's spelling, and
      // the path can still be used to create something. It is not remembered, so a directory made
      // later is found.
      entries_.clear();
      return &entries_;
    case DirectoryListing::kFailed:
      break;
  }
  out.problem = PathProblem::kUnreadableDirectory;
  out.reason = "cannot read the directory " +
               (directory.empty() ? std::string(".") : directory);
  return nullptr;
}

// Finds the spelling on disk for one component. True with the name unchanged also covers an entry
// that does not exist, so success here says nothing about existence. Only an unreadable directory
// or several equally good matches make it fail.
bool BoardPathResolver::match_component(const std::string& directory,
                                        const std::string& name, bool last,
                                        std::string& matched,
                                        ResolvedPath& out) {
  matched = name;
  if (name == "..") return true;
  // An entry spelled exactly wins, so where there is one no listing is
  // needed. Not on Windows, where every spelling finds the entry: there
  // the listing gives the spelling a rewritten file keeps.
  FileIdentity exact;
  if (rules_ == PathRules::kLinux &&
      fs_.identity(join(directory, name, '/'), exact)) {
    return true;
  }
  // Only directories passed through on the way are kept; the one holding the last component is
  // read again unless an earlier path went through it.
  const std::vector<std::string>* entries = entries_of(directory, !last, out);
  if (entries == nullptr) return false;
  std::vector<std::string> alike;
  for (const std::string& entry : *entries) {
    // An exact entry settles it even when others that differ in case were collected before it.
    if (entry == name) return true;
    if (equal_ignoring_ascii_case(entry, name)) alike.push_back(entry);
  }
  if (alike.size() == 1) matched = alike.front();
  if (alike.size() <= 1) return true;
  // Sorted so that the message does not depend on the order the directory was read in. Three
  // matches read "A.TXT, a.TXT and a.txt".
  std::sort(alike.begin(), alike.end());
  out.problem = PathProblem::kAmbiguousName;
  out.reason = "the name matches ";
  for (std::size_t i = 0; i < alike.size(); ++i) {
    if (i > 0) out.reason += i + 1 == alike.size() ? " and " : ", ";
    out.reason += alike[i];
  }
  out.reason += " ignoring case, and none exactly";
  return false;
}

// True for paths handed to the system without matching. On Windows that is everything except a
// path on a mapped drive, so an unmapped "D:\X" goes through as it is. On Linux it is everything
// without a drive letter or a "\", and what begins with "//".
bool BoardPathResolver::is_system_path(std::string_view path) const {
  if (rules_ == PathRules::kWindows) {
    return !has_drive_letter(path) || drive(path[0]) == nullptr;
  }
  bool dos_form = has_drive_letter(path) ||
                  path.find('\\') != std::string_view::npos;
  // From a leading "//" on, a Linux path whose "\" still separates
  // directories; "\/" and "/\" are network paths, as "\\" is.
  return !dos_form || begins_with_two_slashes(path);
}

ResolvedPath BoardPathResolver::resolve(std::string_view board_path) {
  ResolvedPath out;
  // The system sees a path up to its first NUL only.
  std::string_view path = board_path.substr(0, board_path.find('\0'));
  // Comes before the system path test, so these bytes are refused in native paths too.
  for (char c : path) {
    if (is_unholdable_byte(static_cast<unsigned char>(c))) {
      out.problem = PathProblem::kUnholdableName;
      out.reason = "the path holds a byte no DOS file name can hold";
      return out;
    }
  }
  if (is_system_path(path)) {
    out.system = std::string(path);
    // On Linux such a path has a "\" only after a leading "//", where it
    // still separates directories.
    if (rules_ == PathRules::kLinux) {
      std::replace(out.system.begin(), out.system.end(), '\\', '/');
    }
    return out;
  }
  Start start;
  if (!find_start(path, start, out)) return out;

  const char separator = rules_ == PathRules::kWindows ? '\\' : '/';
  // The matched names below the root. Throughout the loop, directory equals the root joined with
  // these parts, and the next component is looked up there.
  std::vector<std::string> parts;
  std::string directory = start.root;
  // Rebuilt from the matched parts after every "..", which the system then
  // never has to climb through.
  auto rebuild = [&] {
    directory = start.root;
    for (const std::string& part : parts) directory = join(directory, part, separator);
  };
  const std::vector<std::string> components = components_of(start.rest);
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string& component = components[i];
    if (component == "..") {
      // A ".." takes back the last name, but never an earlier ".." that was kept. With C: as /bbs,
      // "C:\A\..\B" goes /bbs/A, /bbs, /bbs/B; "C:\..\B" stays at /bbs/B, since a drive root has
      // no parent; the relative "..\..\B" becomes "../../B".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!start.at_drive_root) {
        parts.push_back(component);
      }
      rebuild();
      continue;
    }
    std::string matched;
    if (!match_component(directory, component, i + 1 == components.size(),
                         matched, out)) {
      // The system path is left unset on failure, so callers must check ok() before using it.
      return out;
    }
    parts.push_back(matched);
    directory = join(directory, matched, separator);
  }
  // Puts back the trailing separator lost in the splitting: "C:\FILES\" gives "/bbs/FILES/". An
  // empty directory, as from "A\..\", gets none, because a separator alone would name the root.
  if (!path.empty() && is_separator(path.back()) && !directory.empty() &&
      !is_separator(directory.back())) {
    directory.push_back(separator);
  }
  out.system = directory;
  return out;
}

// Pairs the board's spelling with the system's for messages. After a failure there is no system
// path, so the board's text stands in both places.
BoardPath BoardPathResolver::named(std::string_view board_path,
                                   const ResolvedPath& resolved) {
  std::string text(board_path.substr(0, board_path.find('\0')));
  return BoardPath{text, resolved.ok() ? resolved.system : text};
}

namespace {

// Two problems rule out an attempt to create: an ambiguous name already has entries that match it,
// and an unreadable directory cannot show whether it has one.
bool goes_on_to_create(const ResolvedPath& resolved, bool creates_missing) {
  return creates_missing && resolved.problem != PathProblem::kAmbiguousName &&
         resolved.problem != PathProblem::kUnreadableDirectory;
}

// The format must hold exactly one %s, for the path.
Message with_reason(const char* format, const BoardPath& path,
                    const ResolvedPath& resolved) {
  Message message = path_message(format, path);
  message.reason = resolved.reason;
  return message;
}

}  // namespace

Message unresolved_listing_outcome(const BoardPath& path,
                                   const ResolvedPath& resolved,
                                   bool creates_missing) {
  return with_reason(goes_on_to_create(resolved, creates_missing)
                         ? "Error Creating %s"
                         : "Error Locating %s",
                     path, resolved);
}

BoardPath start_up_file_named(FileSystem& fs, const std::string& text,
                              const std::string& system) {
  return BoardPath{text, fs.absolute_path(system)};
}

// Returns null with the failure filled in, whether the path did not resolve or the file did not
// open; on success the failure is left untouched.
std::unique_ptr<ReadableFile> open_board_file(FileSystem& fs,
                                              BoardPathResolver& paths,
                                              const std::string& text,
                                              Message& failure) {
  ResolvedPath resolved = paths.resolve(text);
  std::unique_ptr<ReadableFile> file;
  if (resolved.ok()) file = fs.open_for_reading(resolved.system);
  if (!file) {
    // Taken at once: naming the path may look at the disk again.
    std::string open_reason = resolved.ok() ? fs.last_error() : std::string();
    BoardPath named = resolved.ok()
                          ? start_up_file_named(fs, text, resolved.system)
                          : paths.named(text, resolved);
    failure = with_reason("\a\aError Opening %s!\a\a", named, resolved);
    // A path that resolved has no reason of its own, so the one saved from the failed open is
    // used.
    if (failure.reason.empty()) failure.reason = open_reason;
  }
  return file;
}

// Resolves both paths even when the first fails; each keeps its own problem for the caller to
// check. Sharing one resolver lets the backup reuse directories read for the listing.
ListingPaths resolve_listing_paths(BoardPathResolver& resolver,
                                   const std::string& listing_text,
                                   const std::string& backup_text) {
  ListingPaths paths;
  paths.listing_resolved = resolver.resolve(listing_text);
  paths.backup_resolved = resolver.resolve(backup_text);
  paths.listing = resolver.named(listing_text, paths.listing_resolved);
  paths.backup = resolver.named(backup_text, paths.backup_resolved);
  return paths;
}

void show_unresolved_listing(Console& console, const BoardPath& path,
                             const ResolvedPath& resolved,
                             bool creates_missing) {
  Message missing = with_reason("Error Locating %s", path, resolved);
  // Where nothing would be created, the failure to locate is itself the outcome, and no attempt is
  // announced.
  if (!goes_on_to_create(resolved, creates_missing)) {
    show_message(console, kMessageRow, missing);
    return;
  }
  // The failure is the outcome below; what leads to it is no failure.
  show_note(console, kMessageRow, missing);
  show_note(console, kSecondMessageRow,
            path_message("Attempting to Create %s", path));
  // Goes to the row of the first note, so the outcome takes its place while the attempt stays on
  // the second row.
  show_message(console, kMessageRow,
               unresolved_listing_outcome(path, resolved, creates_missing));
}

}  // namespace caps
