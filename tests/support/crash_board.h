#ifndef TESTS_SUPPORT_CRASH_BOARD_H_
#define TESTS_SUPPORT_CRASH_BOARD_H_

#include <optional>
#include <string>
#include <vector>

namespace caps {

// The small boards that the crash tests stop runs on, made in the current
// directory. Their listings carry file lines, a Ctrl-B line and the rows of
// an earlier header, so a rewrite changes every one of them.
constexpr const char* kListcapsConfig = "board.cfg";
constexpr const char* kDisccapsConfig = "disc.cfg";

// LISTCAPS: area 1 in a1/ with a former backup; area 2 a CD-ROM area, its
// own directory d2/ and its numbered listing cdrom/qzfiles.2 (CD-ROM mode);
// area 3 in a3/; area 4 in a4/ without a backup yet; a former delbak.bat.
void make_listcaps_board();
// The listings of that board and their backups, in the walk's order:
// a1, d2, cdrom/qzfiles.2, a3, a4.
const std::vector<std::string>& listcaps_listings();
const std::vector<std::string>& listcaps_backups();

// DISCCAPS: three areas on two discs, and a former qzfiles.bak in the
// current directory.
void make_disccaps_board();
const std::vector<std::string>& disccaps_listings();
constexpr const char* kDisccapsBackup = "qzfiles.bak";

// The bytes of a LISTCAPS configuration of header style `header_number`
// whose area definition file is `area_file`.
std::string listcaps_config(const std::string& area_file,
                            int header_number = 1);

// The lines of a listing under its header, which a rewrite copies (CR
// dropped, LF kept), in their order: every line after those at the top that
// are empty or begin with a byte that header rows begin with. (The boards
// here hold no old header further down.)
std::vector<std::string> copied_lines(const std::string& listing);

// A file's bytes, or nothing when there is no such entry.
using FileState = std::optional<std::string>;
FileState file_state(const std::string& path);
// "absent", or the file's size and its first bytes, for failure output.
std::string describe(const FileState& state);

// Every entry under `directory` (the tree walked) whose name has the form
// of the rewrite's temporaries, as a path from `directory`.
std::vector<std::string> temporaries_under(const std::string& directory = ".");

}  // namespace caps

#endif  // TESTS_SUPPORT_CRASH_BOARD_H_
