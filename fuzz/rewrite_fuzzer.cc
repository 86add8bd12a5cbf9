// The rewrite of one listing, by either program, on the in-memory file
// system, checked whole against the model of fuzz/model.h. The input picks
// the program, the header style, the header texts, the moment, the backup
// order (hard link or copy), a missing listing and a former backup, how
// short the reads are, the listing (its bytes, or built from pieces), and
// one of three things that happen during the run at an operation the input
// picks: nothing, the board appending lines to the listing, shortening it
// or giving its name to a new file, or the operation failing. Then:
//  - without either, the listing is the model's header over the copied
//    lines, the backup the former listing, and the status 0 (a missing
//    listing: LISTCAPS makes it, DISCCAPS reports it and touches nothing);
//  - when the board changed the listing, the run still succeeds; the
//    listing holds the model's rewrite of what the board left, or of what
//    it held before with the appended lines carried, byte for byte, after
//    the copied lines;
//    only a change that came after the run's last look at the listing may
//    be overwritten by the rewrite of the former bytes;
//  - when an operation failed, the listing holds its former bytes or the
//    whole new listing (as the status says), the backup its former bytes
//    or the listing's;
//  - and nothing else is left in the directory.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_board.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_listing.h"
#include "fuzz/model.h"

namespace caps {
namespace {

using File = std::optional<std::string>;

constexpr const char* kConfigName = "FUZZ.CFG";
constexpr const char* kAreaFile = "areas.dat";
constexpr const char* kCdromList = "cdareas.lst";
constexpr const char* kFormerBackup = "OLDFILE.ZIP        1 01-01-90 old\r\n";
// Reads a few bytes long meet the buffer ends at every place; a byte at a
// time would only cost more operations.
constexpr std::size_t kReadLimits[] = {0, 0, 0, 0, 7, 61, 509};

// The permissions a board may give its listing.
constexpr unsigned kModes[] = {0644, 0600, 0640, 0660, 0444};

// kBoth: the board changes the listing, and a later operation fails.
enum class Happening { kNothing, kBoardChange, kFailure, kBoth };
// kEdit: a byte changed in place, as an editor that writes into the file
// does.
enum class Change { kAppend, kShorten, kReplace, kEdit };

struct Case {
  bool listcaps = true;
  int style = 1;
  bool copy_order = false;
  bool listing_missing = false;
  bool former_backup = false;
  Happening happening = Happening::kNothing;
  long step = 0;
  long failing_step = 0;  // kBoth: from the first operation on the listing
  Change change = Change::kAppend;
  unsigned change_size = 0;
  std::size_t read_limit = 0;
  unsigned mode = 0644;
  // The listing from pieces (fuzz/fuzz_listing.h), or the input's bytes.
  bool built_listing = false;
  Moment moment;
  std::string board_name, free_text_1, free_text_2, name;
  bool preview = false, free_download = false;
  std::string listing;
  // Derived.
  std::string listing_path, backup_path;
};

Case case_from(const std::uint8_t* data, std::size_t size) {
  InputBytes in(data, size);
  Case c;
  c.style = static_cast<int>(1 + in.byte() % 9);
  unsigned flags = in.byte();
  c.listcaps = (flags & 1) == 0;
  c.copy_order = (flags & 2) != 0;
  c.listing_missing = (flags & 4) != 0;
  c.former_backup = (flags & 8) != 0;
  c.preview = (flags & 16) != 0;
  c.free_download = (flags & 32) != 0;
  switch (flags >> 6) {
    case 1:
      c.happening = Happening::kBoardChange;
      break;
    case 2:
      c.happening = Happening::kFailure;
      break;
    case 3:
      c.happening = Happening::kBoth;
      break;
    default:
      break;
  }
  c.step = static_cast<long>(in.byte());
  unsigned change = in.byte();
  c.change = static_cast<Change>(change % 4);
  c.change_size = change / 4;
  c.failing_step = c.step + 1 + static_cast<long>(c.change_size % 32);
  unsigned reads = in.byte();
  c.read_limit = kReadLimits[reads % std::size(kReadLimits)];
  reads /= std::size(kReadLimits);
  c.mode = kModes[reads % std::size(kModes)];
  reads /= std::size(kModes);
  c.built_listing = reads % 2 == 1;
  c.moment = moment_from(in);
  // Configuration lines are DOS text lines of at most 72 characters.
  c.board_name = without_line_bytes(in.text(72));
  c.free_text_1 = without_line_bytes(in.text(72));
  c.free_text_2 = without_line_bytes(in.text(72));
  // The area name of a record may hold any byte, a CR, LF or Ctrl-Z among
  // them; a disk name is the text of a line of the CD-ROM area list.
  c.name = c.listcaps ? in.text(40) : without_line_bytes(in.text(21));
  c.listing = c.built_listing ? built_listing(in) : in.rest();
  c.listing_path = c.listcaps ? "area/qzfiles.bbs" : "disc/list.bbs";
  c.backup_path = c.listcaps ? "area/qzfiles.bak" : "qzfiles.bak";
  return c;
}

void make_board(MemoryFileSystem& fs, const Case& c) {
  CAPS_FUZZ_CHECK(fs.make_directory("area") && fs.make_directory("disc") &&
                  fs.make_directory("cdrom"));
  std::string list_path = c.listcaps ? kAreaFile : kCdromList;
  CAPS_FUZZ_CHECK(fs.write_file(
      kConfigName, config_file(c.board_name, list_path, c.free_text_1,
                               c.free_text_2, "cdrom/", c.style)));
  if (c.listcaps) {
    RecordFields record;
    record.name = c.name;
    record.listing_dir = "area/";
    record.preview = c.preview;
    record.free_download = c.free_download;
    CAPS_FUZZ_CHECK(fs.write_file(kAreaFile, area_record(record)));
  } else {
    CAPS_FUZZ_CHECK(fs.write_file(
        kCdromList, "[Areas]\r\nDiskName " + c.name + "\r\n1 " +
                        c.listing_path + "\r\n"));
  }
  if (!c.listing_missing) {
    CAPS_FUZZ_CHECK(fs.write_file(c.listing_path, c.listing));
    CAPS_FUZZ_CHECK(fs.set_mode(c.listing_path, c.mode));
  }
  if (c.former_backup) CAPS_FUZZ_CHECK(fs.write_file(c.backup_path, kFormerBackup));
}

// The header's inputs as the model takes them, with the disk name as the
// model reads it from the list.
model::HeaderInput header_input(const Case& c) {
  model::HeaderInput h;
  h.board_name = c.board_name;
  h.free_text_1 = c.free_text_1;
  h.free_text_2 = c.free_text_2;
  if (c.listcaps) {
    std::vector<model::AreaModel> areas =
        model::area_records(area_record({c.name, "area/", false, false, false}));
    h.title = model::listcaps_title(1, areas.at(0).name);
  } else {
    std::vector<model::CdromListEntry> areas = model::cdrom_areas(
        "[Areas]\r\nDiskName " + c.name + "\r\n1 x\r\n");
    h.title = model::disccaps_title(areas.at(0).area.disk_name);
  }
  h.year = c.moment.year;
  h.month = c.moment.month;
  h.day = c.moment.day;
  h.hour = c.moment.hour;
  h.minute = c.moment.minute;
  h.preview = c.preview;
  h.free_download = c.free_download;
  return h;
}

File file_at(MemoryFileSystem& fs, const std::string& path) {
  std::string bytes;
  if (!fs.read_file(path, bytes)) return std::nullopt;
  return bytes;
}

// What the board did, as the hook saw it.
struct BoardChange {
  bool done = false;
  std::string before;
  std::string after;
  std::string appended;
};

void change_listing(MemoryFileSystem& fs, const Case& c, BoardChange& seen) {
  File before = file_at(fs, c.listing_path);
  if (!before) return;
  seen.before = *before;
  switch (c.change) {
    case Change::kAppend:
      seen.appended = "UPLOAD" + std::to_string(c.change_size) +
                      ".ZIP      1,234 01-02-95 uploaded\r\n";
      // Lines the rewrite would leave out or change, which the carry takes
      // as they are: a line ended by an LF alone, an empty line, a line
      // without its end, an old header.
      switch (c.change_size % 4) {
        case 1:
          seen.appended += " its second line\n\r\nno end";
          break;
        case 2:
          seen.appended +=
              model::header(static_cast<int>(1 + c.change_size % 9),
                            model::HeaderInput(), c.change_size % 8 < 4);
          break;
        default:
          break;
      }
      fs.append_to_file(c.listing_path, seen.appended);
      break;
    case Change::kShorten:
      fs.shorten_file(c.listing_path, before->size() * c.change_size / 64);
      break;
    case Change::kEdit: {
      std::string edited = *before;
      if (edited.empty()) {
        // An empty file can only grow, which is an append.
        seen.appended = "EDITED.ZIP        5 01-01-99 edited\r\n";
        edited = seen.appended;
      } else {
        char& byte = edited[edited.size() * c.change_size / 64];
        byte = byte == 'Z' ? 'Y' : 'Z';
      }
      fs.write_file(c.listing_path, edited);
      break;
    }
    case Change::kReplace:
      fs.replace_file(c.listing_path,
                      "REPLACED.ZIP      77 01-01-99 new\r\n" + *before);
      break;
  }
  seen.after = *file_at(fs, c.listing_path);
  seen.done = true;
}

// Files the run kept under a name no run removes, beside the listing.
std::vector<std::string> kept_files(MemoryFileSystem& fs, const Case& c) {
  std::vector<std::string> kept;
  const std::string mark =
      directory_part(c.listing_path) + "." + file_name_part(c.listing_path) +
      ".kept-";
  for (const std::string& path : fs.entries()) {
    if (path.compare(0, mark.size(), mark) == 0) kept.push_back(path);
  }
  return kept;
}

// An operation that looks at the listing or, in the hard-link order, at
// the backup, which is the same file.
bool looks(FsOp op) {
  switch (op) {
    case FsOp::kOpenForReading:
    case FsOp::kOpenRegular:
    case FsOp::kExists:
    case FsOp::kIdentity:
    case FsOp::kRead:
    case FsOp::kRewind:
    case FsOp::kFileIdentity:
      return true;
    default:
      return false;
  }
}

void show(const char* what, const File& file) {
  std::fprintf(stderr, "%s: %s\n", what,
               file ? ("\"" + *file + "\"").c_str() : "(none)");
}

// Where two files part, for the report of a broken property.
void show_difference(const File& got, const File& wanted) {
  if (!got || !wanted) return;
  std::size_t at = 0;
  while (at < got->size() && at < wanted->size() && (*got)[at] == (*wanted)[at]) {
    ++at;
  }
  std::size_t from = at < 40 ? 0 : at - 40;
  std::fprintf(stderr, "differ at byte %zu of %zu/%zu:\n got  [%s]\n want [%s]\n",
               at, got->size(), wanted->size(),
               got->substr(from, 80).c_str(), wanted->substr(from, 80).c_str());
}

}  // namespace
}  // namespace caps

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace caps;
  static MemoryFileSystem fs;
  fs.clear();
  Case c = case_from(data, size);
  make_board(fs, c);
  fs.refuse_hard_links(c.copy_order);
  fs.limit_reads(c.read_limit);
  const File former = file_at(fs, c.listing_path);
  const File former_backup = file_at(fs, c.backup_path);
  const std::vector<std::string> entries_before = fs.entries();

  struct Seen {
    FsOp op;
    bool on_listing;
  };
  // The step counts from the first operation on the listing: the reading
  // of the configuration and of the file of areas has its own tests.
  static std::vector<Seen> ops;
  ops.clear();
  long first = -1;
  // Whether the failure struck the board's own files, after the rewrite.
  bool failed_on_board_file = false;
  BoardChange change;
  const bool changes = c.happening == Happening::kBoardChange ||
                       c.happening == Happening::kBoth;
  const bool fails = c.happening == Happening::kFailure ||
                     c.happening == Happening::kBoth;
  const long failing_step =
      c.happening == Happening::kBoth ? c.failing_step : c.step;
  fs.before_operation = [&](FsOp op, const std::string& path) {
    bool on_listing = path == c.listing_path || path == c.backup_path;
    if (first < 0 && on_listing) {
      first = static_cast<long>(ops.size());
      if (fails) fs.fail_operation_number(failing_step + 1);
    }
    if (changes && first >= 0 &&
        static_cast<long>(ops.size()) == first + c.step) {
      change_listing(fs, c, change);
    }
    if (fails && first >= 0 &&
        static_cast<long>(ops.size()) == first + failing_step) {
      failed_on_board_file = path == kConfigName || path == kAreaFile ||
                             path == kCdromList;
    }
    ops.push_back({op, looks(op) && on_listing});
  };

  ScreenBuffer screen;
  // The model takes the configuration's texts and the disk names as bytes.
  std::vector<std::string> args = {"--config-encoding=cp437", kConfigName};
  if (c.listcaps) args.push_back("1");
  int status = run_program(c.listcaps, fs, c.moment, args, screen);
  fs.before_operation = nullptr;

  const File listing = file_at(fs, c.listing_path);
  const File backup = file_at(fs, c.backup_path);
  model::HeaderInput h = header_input(c);
  auto rewrite = [&](const std::string& from) {
    return model::rewritten(c.style, h, from, c.listcaps);
  };
  // A missing listing is made empty by LISTCAPS and then rewritten.
  const bool made = c.listcaps && !former;
  const File start = made ? File("") : former;

  // The model's listing for what the run found.
  const std::string expected = start ? rewrite(*start) : std::string();
  bool good = true;
  if (!start) {
    // DISCCAPS reports a missing listing and touches nothing.
    good = !listing && backup == former_backup &&
           (status == 2 || (c.happening == Happening::kFailure && status == 1));
  } else if ((!changes || !change.done) && (!fails || !fs.failure_struck())) {
    good = status == 0 && listing == expected && backup == start;
  } else if (changes && change.done) {
    bool looked_after = false;
    for (std::size_t i = static_cast<std::size_t>(first + c.step);
         i < ops.size(); ++i) {
      looked_after = looked_after || ops[i].on_listing;
    }
    // A change made once the new listing was in place stands as it is.
    bool after_the_run = change.before == expected;
    bool listing_ok =
        (after_the_run && listing == change.after) ||
        listing == rewrite(change.after) ||
        (!change.appended.empty() &&
         listing == rewrite(change.before) + change.appended) ||
        (!looked_after && listing == rewrite(change.before));
    bool backup_ok = backup == start || backup == change.before ||
                     backup == change.after;
    if (c.happening == Happening::kBoth) {
      // The failure may leave the listing as it was, before the change or
      // after it; the former file may be kept under a name of its own.
      listing_ok = listing_ok || listing == change.before ||
                   listing == change.after || listing == former;
      // A backup copy that the failure cut short while the board changed
      // the listing under it holds the start of the listing.
      auto starts = [&](const std::string& whole) {
        return backup && whole.compare(0, backup->size(), *backup) == 0;
      };
      backup_ok = backup_ok || backup == former_backup || !backup ||
                  (c.copy_order && (starts(change.before) || starts(change.after)));
      std::vector<std::string> kept = kept_files(fs, c);
      bool board_file_kept = false;
      for (const std::string& path : kept) {
        File bytes = file_at(fs, path);
        // The former file, the board's, or (when the failure came as the
        // run swapped back) the run's own new listing.
        listing_ok = listing_ok &&
                     (bytes == start || bytes == change.before ||
                      bytes == change.after || bytes == rewrite(change.before));
        board_file_kept = board_file_kept || bytes == change.after;
      }
      // The board's file came between the last look and the swap, and the
      // failure kept the run from swapping back: the board's file is kept
      // under a name of its own, and the run says so.
      listing_ok = listing_ok ||
                   (board_file_kept && listing == rewrite(change.before));
      // A carry that failed part way leaves the lines it carried, whole,
      // in the listing; the board's file is kept whole beside it.
      const File without_carry = rewrite(change.before);
      if (board_file_kept && listing && without_carry &&
          listing->compare(0, without_carry->size(), *without_carry) == 0) {
        const std::string carried = listing->substr(without_carry->size());
        listing_ok = listing_ok ||
                     (change.appended.compare(0, carried.size(), carried) == 0 &&
                      (carried.empty() || carried.back() == '\n'));
      }
      // Appended lines the run saw are in the listing, the backup or the
      // kept file.
      bool appended_kept =
          change.appended.empty() || !looked_after ||
          (listing && listing->find(change.appended) != std::string::npos) ||
          (backup && backup->find(change.appended) != std::string::npos) ||
          !kept.empty();
      good = (status == 0 || status == 2) && (kept.empty() || status == 2) &&
             listing_ok && backup_ok && appended_kept;
    } else {
      good = status == 0 && listing_ok && backup_ok;
    }
  } else if (status == 1) {
    // A fatal error comes before any listing is touched.
    good = listing == former && backup == former_backup;
  } else if (status == 0) {
    good = listing == expected && backup == start;
  } else if (failed_on_board_file) {
    // The list could not be read on after the area: its end is not known.
    good = status == 2 && listing == expected && backup == start;
  } else {
    good = status == 2 && (listing == former || (made && listing == File(""))) &&
           (backup == former_backup || backup == start || !backup);
  }
  if (!good) {
    std::fprintf(stderr, "status %d, %zu operations, step %ld from %ld\n",
                 status, ops.size(), c.step, first);
    show("former listing", former);
    show("listing", listing);
    show("expected", start ? File(expected) : File());
    show_difference(listing, start ? File(expected) : File());
    for (std::size_t i = 0; i < ops.size(); ++i) {
      std::fprintf(stderr, "%zu:%d%s ", i, static_cast<int>(ops[i].op),
                   ops[i].on_listing ? "*" : "");
    }
    std::fprintf(stderr, "\nfailure struck: %d\n", fs.failure_struck());
    show("backup", backup);
    if (change.done) show("board left", File(change.after));
    for (int row = 15; row <= 16; ++row) {
      std::fprintf(stderr, "row %d: %s\n", row, screen.row_text(row).c_str());
    }
  }
  CAPS_FUZZ_CHECK(good);

  // A new listing, and a backup this run made, keep the former listing's
  // permissions (a listing made because it was missing has a new file's).
  if (start && !changes &&
      listing == expected) {
    unsigned wanted = made ? 0644 : c.mode;
    unsigned mode = 0;
    CAPS_FUZZ_CHECK(fs.mode_of(c.listing_path, mode));
    if (mode != wanted) std::fprintf(stderr, "mode %o, not %o\n", mode, wanted);
    CAPS_FUZZ_CHECK(mode == wanted);
    CAPS_FUZZ_CHECK(fs.mode_of(c.backup_path, mode) && mode == wanted);
  }

  // Nothing else in the directory: the board's files, the listing and its
  // backup where they are.
  std::set<std::string> wanted_entries(entries_before.begin(),
                                       entries_before.end());
  if (listing) wanted_entries.insert(c.listing_path);
  else wanted_entries.erase(c.listing_path);
  if (backup) wanted_entries.insert(c.backup_path);
  else wanted_entries.erase(c.backup_path);
  for (const std::string& path : kept_files(fs, c)) wanted_entries.insert(path);
  std::vector<std::string> after = fs.entries();
  if (std::set<std::string>(after.begin(), after.end()) != wanted_entries) {
    for (const std::string& entry : after) {
      std::fprintf(stderr, "entry: %s\n", entry.c_str());
    }
  }
  CAPS_FUZZ_CHECK(std::set<std::string>(after.begin(), after.end()) ==
                  wanted_entries);
  return 0;
}
