/*
 * Lays out two small boards of listings, configurations and former backups in the current
 * directory, and gives tests the means to judge what a run left of them. The makers write through
 * put, so a file that cannot be written becomes a test failure while the rest of the board is
 * still made. The tables of listings and backups name the files the runs work on. copied_lines,
 * file_state and temporaries_under then read the board back without changing it.
 */
#include "tests/support/crash_board.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/listing_lines.h"
#include "listcaps/area_description.h"
#include "tests/support/temp_dir.h"

namespace caps {

namespace {

constexpr const char* kDelbakName = "delbak.bat";
constexpr char kTemporaryMark[] = ".rewrite-";
// The array's size counts the closing NUL, so one is taken off: 9 characters.
constexpr std::size_t kTemporaryMarkLength = sizeof kTemporaryMark - 1;
constexpr std::size_t kTemporarySuffixLength = 6;
constexpr std::size_t kFailureBytesShown = 40;

// An earlier run's header rows: a space-first row and box-drawing rows.
const std::string kOldHeader =
    " an old header row\r\n\xC9\xCD\xCD\xCD\xBB\r\n\xC8\xCD\xCD\xCD\xBC\r\n";

// File lines: name from column 1, size in columns 13 to 21.
std::string file_line(const std::string& name, const std::string& size,
                      const std::string& description) {
  // A name is padded or cut to 12 characters and a size is set flush right in nine: "2500" gets
  // five spaces before it, while "1,000,000" fills the field. A longer size would be kept whole
  // and push the date to the right.
  std::string line = name;
  line.resize(12, ' ');
  std::string field = size;
  if (field.size() < 9) field.insert(0, 9 - field.size(), ' ');
  return line + field + " 01-02-94  " + description + "\r\n";
}

void make_directory(const std::string& name) {
  std::error_code error;
  std::filesystem::create_directories(name, error);
  EXPECT_FALSE(error) << "cannot make " << name;
}

void put(const std::string& path, const std::string& bytes) {
  EXPECT_TRUE(write_file(path, bytes)) << "cannot write " << path;
}

std::string dos_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The tail is 9 + 6 = 15 characters and the name must be longer than 16, so the shortest match is
// a dot, one more character and the tail, 17 in all. The last six characters may be anything; only
// their number counts.
bool is_temporary_form(const std::string& name) {
  const std::size_t tail = kTemporaryMarkLength + kTemporarySuffixLength;
  return name.size() > tail + 1 && name[0] == '.' &&
         name.compare(name.size() - tail, kTemporaryMarkLength,
                      kTemporaryMark) == 0;
}

}  // namespace

const std::vector<std::string>& listcaps_listings() {
  static const std::vector<std::string> listings = {
      "a1/qzfiles.bbs", "d2/qzfiles.bbs", "cdrom/qzfiles.2", "a3/qzfiles.bbs",
      "a4/qzfiles.bbs"};
  return listings;
}

const std::vector<std::string>& listcaps_backups() {
  // Entries pair up by index with the listings. The third pair, cdrom/qzfiles.2 and
  // cdrom/qzfile.2, shows that a backup's name cannot be had by swapping the extension.
  static const std::vector<std::string> backups = {
      "a1/qzfiles.bak", "d2/qzfiles.bak", "cdrom/qzfile.2", "a3/qzfiles.bak",
      "a4/qzfiles.bak"};
  return backups;
}

const std::vector<std::string>& disccaps_listings() {
  static const std::vector<std::string> listings = {
      "disc1/utils.bbs", "disc1/games.bbs", "disc2/art.bbs"};
  return listings;
}

// The lines have no keys, so their order carries the meaning; the header number comes last.
std::string listcaps_config(const std::string& area_file, int header_number) {
  return dos_lines({"Crash Board", area_file, "First free line",
                    "Second free line", "cdrom/",
                    std::to_string(header_number)});
}

void make_listcaps_board() {
  for (const char* directory : {"a1", "d2", "cdrom", "a3", "a4"}) {
    make_directory(directory);
  }
  // Areas are numbered from one: areas[1] is area 2, and that number is the extension of
  // cdrom/qzfiles.2.
  std::vector<DescribedArea> areas(4);
  areas[0].name = "Utilities";
  areas[0].listing_dir = "a1/";
  areas[0].free_download = 1;
  areas[1].name = "Disc One";
  areas[1].listing_dir = "d2/";
  areas[1].cdrom = 1;
  areas[2].name = "Games";
  areas[2].listing_dir = "a3/";
  areas[2].preview = 1;
  areas[3].name = "Docs";
  areas[3].listing_dir = "a4/";
  put("areas.dat", encode_area_file(areas));
  put(kListcapsConfig, listcaps_config("areas.dat"));

  put("a1/qzfiles.bbs",
      kOldHeader + file_line("TOOLS.ZIP", "12,345", "Handy tools") +
          "\x02 New this month\r\n" +
          file_line("EDIT.ZIP", "2500", "A text editor"));
  put("a1/qzfiles.bak", file_line("OLD.ZIP", "1", "Last run's listing"));
  put("d2/qzfiles.bbs", file_line("DISC.ZIP", "700", "Never rewritten"));
  put("cdrom/qzfiles.2", kOldHeader + file_line("CD1.ZIP", "1,000,000",
                                                "A file on the disc"));
  // This listing has no old header, and its empty line stands below file lines, so copied_lines
  // keeps it: four lines in all.
  put("a3/qzfiles.bbs", file_line("CHESS.ZIP", "700", "Chess") +
                            file_line("GO.ZIP", "800", "Go") + "\r\n" +
                            file_line("DRAUGHTS.ZIP", "900", "Draughts"));
  put("a4/qzfiles.bbs", kOldHeader + file_line("README.TXT", "42", "Start "
                                                                   "here"));
  put(kDelbakName, "@ECHO OFF\r\ndel old/qzfiles.bak\r\n");
}

void make_disccaps_board() {
  make_directory("disc1");
  make_directory("disc2");
  put(kDisccapsConfig, dos_lines({"Crash Board", "cdareas.lst", "Free one",
                                  "Free two", "cdrom/", "9"}));
  put("cdareas.lst",
      dos_lines({"; the board's CD-ROM areas", "[Areas]", "DiskName Disc One",
                 "1  disc1/utils.bbs", "2 disc1/games.bbs",
                 "DiskName Clip Art", "3 disc2/art.bbs"}));
  put("disc1/utils.bbs",
      kOldHeader + file_line("TOOLS.ZIP", "1000", "Handy tools") +
          "\x02 New this month\r\n" +
          file_line("EDIT.ZIP", "2,500", "A text editor"));
  put("disc1/games.bbs", file_line("CHESS.ZIP", "700", "Chess"));
  put("disc2/art.bbs", kOldHeader +
                           file_line("CATS.ZIP", "1234567", "Cat pictures") +
                           file_line("DOGS.ZIP", "100", "Dog pictures"));
  put(kDisccapsBackup, file_line("OLD.ZIP", "1", "Last run's listing"));
}

// The byte is compared unsigned, since box-drawing bytes such as 0xC9 would be negative where char
// is signed and miss the range 0xB0 to 0xDF.
bool is_top_header_line(const std::string& line) {
  const unsigned char first =
      line.empty() ? '\n' : static_cast<unsigned char>(line[0]);
  return first == '\n' || first == ' ' || first == 0x1F ||
         (first >= 0xB0 && first <= 0xDF);
}

std::vector<std::string> copied_lines(const std::string& listing) {
  std::vector<std::string> lines;
  std::string line;
  bool at_top = true;
  // Once one line is not a header line, at_top stays false, so later empty or space-first lines
  // are kept. From " h", "", "X", "", "Y" the result is "X", "" and "Y".
  auto take = [&] {
    at_top = at_top && is_top_header_line(line);
    if (!at_top) lines.push_back(line);
    line.clear();
  };
  for (char c : listing) {
    if (c == '\r') continue;
    line.push_back(c);
    if (c == '\n') take();
  }
  // A last line without LF is taken too, and is kept without one.
  if (!line.empty()) take();
  return lines;
}

// An empty file gives an empty string, not nullopt, so a test can tell a truncated file from a
// removed one.
FileState file_state(const std::string& path) {
  if (!file_exists(path)) return std::nullopt;
  return read_file(path);
}

std::string describe(const FileState& state) {
  if (!state) return "absent";
  std::string shown = state->substr(0, kFailureBytesShown);
  // Control bytes would break up the failure message, so CR LF shows as two dots; bytes from 0x80
  // up are left as they are.
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20) c = '.';
  }
  return std::to_string(state->size()) + " bytes \"" + shown + "...\"";
}

// The error_code forms keep the walk from throwing. An error ends it, and what was found until
// then is returned, in no fixed order.
std::vector<std::string> temporaries_under(const std::string& directory) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(directory, error);
       !error && it != std::filesystem::recursive_directory_iterator();
       it.increment(error)) {
    if (is_temporary_form(it->path().filename().string())) {
      found.push_back(it->path().lexically_relative(directory).string());
    }
  }
  return found;
}

}  // namespace caps
