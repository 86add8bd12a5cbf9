// The DISCCAPS program run in-process over a temporary board: the screen
// row by row, the listings and the backup byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "disccaps/disccaps_entry.h"
#include "platform/text_console.h"
#include "tests/support/program_run.h"

namespace caps {
namespace {

using Args = std::vector<std::string>;

constexpr const char* kConfig = "disc.cfg";
constexpr const char* kList = "cdareas.lst";
// The listings take turns under this one name, so after a run it holds what the last rewritten
// listing was before.
constexpr const char* kBackup = "qzfiles.bak";

// DOS text: each line ends with CR LF.
std::string dos(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string rep(int count, char byte) { return std::string(count, byte); }

// The centring rule of the header texts, the odd space in front.
std::string centred(const std::string& text, int width) {
  // The larger half goes in front: " Cd-Rom" has 7 characters, so 53 of 60 are free, 27 before it
  // and 26 after. The text must fit the width, as a negative count would make std::string throw.
  int free = width - static_cast<int>(text.size());
  return rep(free - free / 2, ' ') + text + rep(free / 2, ' ');
}

// Both counts come as finished text, commas included. For 2 files and 3,500 bytes the row has 14 +
// 13 + 18 = 45 characters, which leaves 15 of 60: 8 in front and 7 behind.
std::string totals(const std::string& files, const std::string& bytes) {
  return centred(
      "Total Files: " + files + rep(13, ' ') + "Total Bytes: " + bytes, 60);
}

// Header style 9 as DISCCAPS writes it, CR LF line ends.
std::string style_9(const std::string& title, const std::string& totals_row,
                    const std::string& date = "03-09-24") {
  // clang-format off
  return dos({
      "        \xD5" + rep(60, '\xCD') + "\xB8",
      "        \xB3" + title + "\xB3\xDB",
      "        \xB3" + totals_row + "\xB3\xDB",
      "        \xD4" + rep(60, '\xCD') + "\xBE\xDB",
      "          " + rep(61, '\xDF'),
      "\xD5" + rep(75, '\xCD') + "\xB8",
      "\xB3 Filename......Size......Date.....Description......Last Updated:  " +
          date + " \xB3\xDB",
      "\xD4" + rep(75, '\xCD') + "\xBE\xDB",
      "  " + rep(76, '\xDF'),
  });
  // clang-format on
}

// The board's listings before the run: a header of an earlier run (lines
// that begin with a space or a box byte), file lines and a Ctrl-B line.
const std::string kUtilsLines = dos({
    "TOOLS.ZIP        1000 01-01-95  Handy tools",
    "\x02 New this month",
    "EDIT.ZIP        2,500 02-02-95  A text editor",
});
// A rewrite drops the two old header lines and keeps kUtilsLines whole. The Ctrl-B line stays in
// place but is not counted: the totals are 2 files and 1000 + 2,500 = 3,500 bytes, with the comma
// in a size read as part of the number.
const std::string kUtils =
    dos({" an old header row", "\xC9\xCD\xCD\xBB"}) + kUtilsLines;
const std::string kGames = dos({"CHESS.ZIP         700 03-03-95  Chess"});
const std::string kArt = dos({"CATS.ZIP      1234567 04-04-95  Cat pictures",
                              "DOGS.ZIP          100 04-04-95  Dog pictures"});

const std::string kDiscOneTitle =
    rep(23, ' ') + "Disc One Cd-Rom" + rep(22, ' ');
const std::string kClipArtTitle =
    rep(23, ' ') + "Clip Art Cd-Rom" + rep(22, ' ');

// Fixture with the board's files and a ProgramRun around run_disccaps. The names are relative, so
// the helpers and the program must work from the same current directory. A test writes its files
// first and then calls run; configuration, board and list may be written in any order.
class DisccapsRunTest : public testing::Test {
 protected:
  DisccapsRunTest() : run_(run_disccaps) {}

  void write_config(const std::string& header_number = "9",
                    const std::string& name = kConfig,
                    const std::string& list_path = kList,
                    const std::string& cdrom_dir = "cdrom/") {
    ASSERT_TRUE(
        write_file(name, dos({"Test Board", list_path, "Free text one",
                              "Free text two", cdrom_dir, header_number})));
  }
  void write_list(std::initializer_list<std::string> area_lines) {
    std::string list = dos({"; CD-ROM areas", "[Areas]"});
    for (const std::string& line : area_lines) list += line + "\r\n";
    ASSERT_TRUE(write_file(kList, list));
  }
  void write_board() {
    std::filesystem::create_directory("disc1");
    std::filesystem::create_directory("disc2");
    ASSERT_TRUE(write_file("disc1/utils.bbs", kUtils));
    ASSERT_TRUE(write_file("disc1/games.bbs", kGames));
    ASSERT_TRUE(write_file("disc2/art.bbs", kArt));
  }
  // Areas 1 and 2 belong to Disc One and area 3 to Clip Art; disc2/art.bbs comes last and is
  // therefore the one the backup keeps.
  void write_two_disc_list() {
    write_list({"DiskName Disc One", "TagChar *", "DelChar -", "; remark",
                "1  disc1/utils.bbs", "2 disc1/games.bbs", "DiskName Clip Art",
                "3 disc2/art.bbs"});
  }
  // run() uses kConfig, while run({}) gives an empty command line, which makes the program look
  // for its default configuration.
  int run(const Args& args = {kConfig}) { return run_.run(args); }

  // Columns and rows count from 1. After 24 spaces the left border stands in column 25, so that
  // column has the banner's colour in each of its eight rows.
  void expect_banner() {
    EXPECT_EQ(run_.row(1), rep(24, ' ') + "\xD6" + rep(28, '\xC4') + "\xB7");
    EXPECT_EQ(run_.row(2),
              rep(24, ' ') + "\xBA    ZEDav Irizaz Uzodeve    \xBA");
    EXPECT_EQ(run_.row(8), rep(24, ' ') + "\xD3" + rep(28, '\xC4') + "\xBD");
    for (int row = 1; row <= 8; ++row) {
      EXPECT_EQ(run_.screen().color_at(25, row), kLightRed) << "row " << row;
    }
  }
  void expect_rows_blank(int first, int last) {
    for (int row = first; row <= last; ++row) {
      EXPECT_EQ(run_.row(row), "") << "row " << row;
    }
  }

  ProgramRun run_;
};

TEST_F(DisccapsRunTest, TwoDiscsInOneRun) {
  write_config();
  write_board();
  write_two_disc_list();

  EXPECT_EQ(run(), kDisccapsAllRewritten);

  EXPECT_EQ(read_file("disc1/utils.bbs"),
            style_9(kDiscOneTitle, totals("2", "3,500")) + kUtilsLines);
  EXPECT_EQ(read_file("disc1/games.bbs"),
            style_9(kDiscOneTitle, totals("1", "700")) + kGames);
  EXPECT_EQ(read_file("disc2/art.bbs"),
            style_9(kClipArtTitle, totals("2", "1,234,667")) + kArt);
  // One backup for the whole run, of the last listing rewritten.
  EXPECT_EQ(read_file(kBackup), kArt);
  // The whole directory is compared, so a temporary file left behind would fail the test.
  EXPECT_EQ(
      list_directory(),
      (std::vector<std::string>{kList, "disc.cfg", "disc1", "disc2", kBackup}));
  EXPECT_EQ(list_directory("disc1"),
            (std::vector<std::string>{"games.bbs", "utils.bbs"}));

  expect_banner();
  EXPECT_EQ(run_.row(10), " Using Header Number:  9");
  EXPECT_EQ(run_.screen().color_at(2, 10), kLightRed);
  EXPECT_EQ(run_.row(9), "");
  expect_rows_blank(11, 25);
  EXPECT_TRUE(run_.reported().empty());
}

// The options are both programs', but only LISTCAPS writes a script.
TEST_F(DisccapsRunTest, ScriptIsIgnoredAndSaysSo) {
  write_config();
  write_board();
  write_two_disc_list();
  EXPECT_EQ(run_.run({"--script", "sh", "disc.cfg"}), kDisccapsAllRewritten);
  EXPECT_EQ(read_file("disc1/utils.bbs"),
            style_9(kDiscOneTitle, totals("2", "3,500")) + kUtilsLines);
  EXPECT_EQ(run_.screen().notes(),
            std::vector<std::string>{
                "--script is ignored: disccaps writes no script"});
  EXPECT_EQ(
      list_directory(),
      (std::vector<std::string>{kList, "disc.cfg", "disc1", "disc2", kBackup}));
}

// Where the file system has no hard links, the backup is a copy.
TEST_F(DisccapsRunTest, TwoDiscsWithoutHardLinks) {
  write_config();
  write_board();
  write_two_disc_list();
  // Set before the run, as the backup is made while it goes on. The rewritten listings and the
  // backup must come out the same as with links.
  run_.fs().refuse_hard_links(true);

  EXPECT_EQ(run(), kDisccapsAllRewritten);

  EXPECT_EQ(read_file("disc1/utils.bbs"),
            style_9(kDiscOneTitle, totals("2", "3,500")) + kUtilsLines);
  EXPECT_EQ(read_file("disc2/art.bbs"),
            style_9(kClipArtTitle, totals("2", "1,234,667")) + kArt);
  EXPECT_EQ(read_file(kBackup), kArt);
}

#ifndef _WIN32  // symbolic links; tests/win32_*_test.cc cover Windows
// --follow-symlinks, wherever it stands, reaches the rewrite: the file the
// link leads to gets the header and the link stays. Without it, the link's
// own entry is replaced.
TEST_F(DisccapsRunTest, FollowSymlinksRewritesTheFileALinkLeadsTo) {
  write_config();
  write_board();
  std::filesystem::create_directory("shared");
  ASSERT_TRUE(write_file("shared/art.bbs", kArt));
  std::filesystem::remove("disc2/art.bbs");
  // The target is relative to the directory of the link, disc2, not to the current one. The plain
  // file had to go first, since create_symlink does not replace an existing entry.
  std::filesystem::create_symlink("../shared/art.bbs", "disc2/art.bbs");
  write_two_disc_list();

  EXPECT_EQ(run({kConfig, "--follow-symlinks"}), kDisccapsAllRewritten);
  EXPECT_TRUE(std::filesystem::is_symlink("disc2/art.bbs"));
  EXPECT_EQ(read_file("shared/art.bbs"),
            style_9(kClipArtTitle, totals("2", "1,234,667")) + kArt);
  EXPECT_EQ(read_file(kBackup), kArt);

  // Puts the listing without a header back, so the second run starts from the same bytes and an
  // untouched shared file can be told from a rewritten one.
  ASSERT_TRUE(write_file("shared/art.bbs", kArt));
  EXPECT_EQ(run({kConfig}), kDisccapsAllRewritten);
  EXPECT_FALSE(std::filesystem::is_symlink("disc2/art.bbs"));
  EXPECT_EQ(read_file("shared/art.bbs"), kArt);
}
#endif

TEST(DiscTitleTest, Edges) {
  // A title of 7 characters and one of 28, and spaces that count.
  EXPECT_EQ(disc_title(""), rep(27, ' ') + " Cd-Rom" + rep(26, ' '));
  // 21 + 7 = 28 characters leave 32 free, 16 on each side. In the next case the two trailing
  // spaces are kept: 13 characters leave 47, split 24 and 23.
  EXPECT_EQ(disc_title("ABCDEFGHIJKLMNOPQRSTU"),
            rep(16, ' ') + "ABCDEFGHIJKLMNOPQRSTU Cd-Rom" + rep(16, ' '));
  EXPECT_EQ(disc_title("Disc  "),
            rep(24, ' ') + "Disc   Cd-Rom" + rep(23, ' '));
  // A byte that ends a row or the listing is a space in the title.
  EXPECT_EQ(disc_title("\x1A" "Disc\r\n"),
            rep(23, ' ') + " Disc   Cd-Rom" + rep(23, ' '));
}

TEST_F(DisccapsRunTest, MissingListingsAreReportedAndLeftAlone) {
  write_config();
  write_board();
  // A backup is made only for a listing that is found, so this one must survive a run in which
  // neither is.
  ASSERT_TRUE(write_file(kBackup, "former backup\r\n"));
  write_list({"1 disc1/missing.bbs", "2 disc9/gone.bbs"});

  EXPECT_EQ(run(), kDisccapsAreaFailed);

  // Only the last failure stays on the screen; the log keeps both.
  EXPECT_EQ(run_.row(15), "Error Locating disc9/gone.bbs");
  EXPECT_EQ(run_.screen().color_at(1, 15), kLightRed);
  EXPECT_EQ(run_.row(16), "");
  EXPECT_EQ(run_.reported(),
            (std::vector<std::string>{
                "Error Locating disc1/missing.bbs: " +
                    reason_locating("disc1/missing.bbs"),
                "Error Locating disc9/gone.bbs: " +
                    reason_locating("disc9/gone.bbs")}));
  EXPECT_TRUE(run_.screen().notes().empty());
  EXPECT_FALSE(file_exists("disc1/missing.bbs"));
  EXPECT_FALSE(file_exists("disc9"));
  EXPECT_EQ(read_file(kBackup), "former backup\r\n");
}

TEST_F(DisccapsRunTest, MissingListingThenOneThatIsThere) {
  write_config();
  write_board();
  write_list({"DiskName Disc One", "1 disc1/missing.bbs", "2 disc1/games.bbs"});

  // One failed area decides the result of the whole run, though the area after it succeeds; its
  // message also stays on row 15.
  EXPECT_EQ(run(), kDisccapsAreaFailed);

  EXPECT_EQ(read_file("disc1/games.bbs"),
            style_9(kDiscOneTitle, totals("1", "700")) + kGames);
  EXPECT_EQ(read_file(kBackup), kGames);
  EXPECT_EQ(run_.row(15), "Error Locating disc1/missing.bbs");
}

TEST_F(DisccapsRunTest, LogOfARunWithoutTerminalKeepsEveryMessage) {
  write_config();
  write_board();
  write_list({"1 disc1/missing.bbs", "2 disc1/games.bbs", "3 nosuch.bbs"});
  // The console takes two streams, one for the messages and one for the final screen. The log gets
  // each error with the system's reason and a closing count, while the screen row has the error
  // alone.
  std::ostringstream messages;
  std::ostringstream final_screen;
  TextConsole console(messages, final_screen, LogSettings{"disccaps", false});

  EXPECT_EQ(run_.run_on(console, {kConfig}), kDisccapsAreaFailed);

  EXPECT_EQ(messages.str(),
            "disccaps: Error Locating disc1/missing.bbs: " +
                reason_locating("disc1/missing.bbs") +
                "\n"
                "disccaps: Error Locating nosuch.bbs: " +
                reason_locating("nosuch.bbs") +
                "\n"
                "disccaps: 1 listing rewritten, 2 failed\n");
  EXPECT_EQ(console.screen().row_text(15),
            "Error Locating nosuch.bbs" + rep(55, ' '));

  std::ostringstream fatal_messages;
  TextConsole fatal_console(fatal_messages, final_screen,
                            LogSettings{"disccaps", true});
  // A configuration that cannot be opened ends the run before any area, so the only message is the
  // error with the full path, and no count follows.
  EXPECT_EQ(run_.run_on(fatal_console, {"nosuch.cfg"}), kDisccapsFatal);
  EXPECT_EQ(fatal_messages.str(),
            "disccaps: Error Opening nosuch.cfg (" +
                run_.dir().path_of("nosuch.cfg") +
                ")!: " + reason_opening("nosuch.cfg") + "\n");
}

TEST_F(DisccapsRunTest, DirectoryAndEmptyPathCountAsMissing) {
  write_config();
  write_board();
  write_list({"1 disc1", "2   "});

  EXPECT_EQ(run(), kDisccapsAreaFailed);

  // The directory exists, so no system reason follows its message; the empty path has one, as it
  // cannot be found.
  EXPECT_EQ(run_.reported(),
            (std::vector<std::string>{
                "Error Locating disc1",
                "Error Locating : " + reason_locating("")}));
  EXPECT_EQ(run_.row(15), "Error Locating");
  EXPECT_FALSE(file_exists(kBackup));
  EXPECT_EQ(read_file("disc1/utils.bbs"), kUtils);
}

TEST_F(DisccapsRunTest, TwoAreaLinesNamingOneListing) {
  write_config();
  write_board();
  write_list({"DiskName Disc One", "1 disc1/games.bbs", "DiskName Clip Art",
              "2 disc1/games.bbs"});

  EXPECT_EQ(run(), kDisccapsAllRewritten);

  // The second rewrite drops the first one's header.
  EXPECT_EQ(read_file("disc1/games.bbs"),
            style_9(kClipArtTitle, totals("1", "700")) + kGames);
  // The second rewrite found the first one's output in place, so the backup holds that output,
  // header included, and not the listing from before the run.
  EXPECT_EQ(read_file(kBackup),
            style_9(kDiscOneTitle, totals("1", "700")) + kGames);
}

TEST_F(DisccapsRunTest, RunTwiceGivesOneHeaderTheNewer) {
  write_config();
  write_board();
  write_two_disc_list();
  ASSERT_EQ(run(), kDisccapsAllRewritten);

  run_.clock().set(Date{2025, 12, 31}, TimeOfDay{23, 59, 0});
  EXPECT_EQ(run(), kDisccapsAllRewritten);

  EXPECT_EQ(
      read_file("disc1/utils.bbs"),
      style_9(kDiscOneTitle, totals("2", "3,500"), "12-31-25") + kUtilsLines);
  EXPECT_EQ(
      read_file("disc2/art.bbs"),
      style_9(kClipArtTitle, totals("2", "1,234,667"), "12-31-25") + kArt);
  // The date in this header is the first run's: the backup is the last listing as it stood before
  // the second run.
  EXPECT_EQ(read_file(kBackup),
            style_9(kClipArtTitle, totals("2", "1,234,667")) + kArt);
}

#ifndef _WIN32  // a symbolic link; tests/win32_*_test.cc cover Windows
struct OwnBackupCase {
  const char* name;
  const char* area_line;
  const char* message;
};

void PrintTo(const OwnBackupCase& c, std::ostream* out) { *out << c.name; }

class DisccapsOwnBackupTest
    : public DisccapsRunTest,
      public testing::WithParamInterface<OwnBackupCase> {};

TEST_P(DisccapsOwnBackupTest, ListingThatIsTheBackupIsRefused) {
  write_config();
  // The backup itself is the only listing here, reached under three spellings. Renaming it to the
  // backup's name would put it over itself, so the program must notice that both are one file, and
  // by more than comparing names, since "link.bbs" looks nothing like it.
  ASSERT_TRUE(write_file(kBackup, kGames));
  std::filesystem::create_symlink(kBackup, "link.bbs");
  write_list({GetParam().area_line});

  EXPECT_EQ(run(), kDisccapsAreaFailed);

  EXPECT_EQ(run_.row(15), GetParam().message);
  EXPECT_EQ(read_file(kBackup), kGames);
  EXPECT_TRUE(std::filesystem::is_symlink("link.bbs"));
  EXPECT_EQ(list_directory(),
            (std::vector<std::string>{kList, "disc.cfg", "link.bbs", kBackup}));
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, DisccapsOwnBackupTest,
    testing::Values(
        OwnBackupCase{"Plain", "1 qzfiles.bak",
                      "Error While Renaming qzfiles.bak to qzfiles.bak"},
        OwnBackupCase{"DotSlash", "1 ./qzfiles.bak",
                      "Error While Renaming ./qzfiles.bak to qzfiles.bak"},
        OwnBackupCase{"SymbolicLink", "1 link.bbs",
                      "Error While Renaming link.bbs to qzfiles.bak"}),
    [](const testing::TestParamInfo<OwnBackupCase>& info) {
      return std::string(info.param.name);
    });
#endif

struct LateFailureCase {
  const char* name;
  FsOp op;
  const char* message;
};

void PrintTo(const LateFailureCase& c, std::ostream* out) { *out << c.name; }

class DisccapsLateFailureTest
    : public DisccapsRunTest,
      public testing::WithParamInterface<LateFailureCase> {};

// A failure past the backup step keeps the failed listing as it was, though
// the next area's backup replaces qzfiles.bak.
TEST_P(DisccapsLateFailureTest, FailedListingKeepsItsBytes) {
  write_config();
  write_board();
  write_list({"DiskName Disc One", "1 disc1/utils.bbs", "2 disc1/games.bbs"});
  // The failure hits disc1/utils.bbs alone, since the second area goes through afterwards. The
  // check of failure_struck below keeps a case from passing because its operation never took
  // place.
  run_.fs().fail(GetParam().op);

  EXPECT_EQ(run(), kDisccapsAreaFailed);

  EXPECT_TRUE(run_.fs().failure_struck());
  EXPECT_EQ(run_.row(15), GetParam().message);
  EXPECT_EQ(read_file("disc1/utils.bbs"), kUtils);
  EXPECT_EQ(read_file("disc1/games.bbs"),
            style_9(kDiscOneTitle, totals("1", "700")) + kGames);
  EXPECT_EQ(read_file(kBackup), kGames);
  EXPECT_EQ(list_directory("disc1"),
            (std::vector<std::string>{"games.bbs", "utils.bbs"}));
}

// Each step comes after the backup is made: creating the new file, going back to read the listing
// again, writing, and putting the new file in place. A failed rewind is reported under the
// backup's name, the others under the listing's.
INSTANTIATE_TEST_SUITE_P(
    Steps, DisccapsLateFailureTest,
    testing::Values(LateFailureCase{"NewListing", FsOp::kCreateTemporary,
                                    "Error Opening disc1/utils.bbs"},
                    LateFailureCase{"SecondPass", FsOp::kRewind,
                                    "Error Opening qzfiles.bak for input!"},
                    LateFailureCase{"Write", FsOp::kWrite,
                                    "Error Writing disc1/utils.bbs"},
                    LateFailureCase{"Replace", FsOp::kExchange,
                                    "Error Writing disc1/utils.bbs"}),
    [](const testing::TestParamInfo<LateFailureCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(DisccapsRunTest, ListingOnAnotherFileSystemStaysAsItWas) {
  write_config();
  write_board();
  ASSERT_TRUE(write_file(kBackup, "former backup\r\n"));
  write_list({"1 disc1/games.bbs"});
  // Stands for a listing on another file system, which a hard link or a rename cannot cross; a
  // real second one is not needed.
  run_.fs().fail(FsOp::kSameFileSystem);

  EXPECT_EQ(run(), kDisccapsAreaFailed);

  EXPECT_EQ(run_.row(15),
            "Error While Renaming disc1/games.bbs to qzfiles.bak");
  EXPECT_EQ(read_file("disc1/games.bbs"), kGames);
}

TEST_F(DisccapsRunTest, OverLongListingPathIsRefusedAndTheWalkGoesOn) {
  write_config();
  write_board();
  std::string long_path = "disc1/" + rep(70, 'x') + ".bbs";
  write_list({"DiskName Disc One", "1 " + long_path, "2 disc1/games.bbs"});

  EXPECT_EQ(run(), kDisccapsAreaFailed);

  std::string message =
      "Listing Path Too Long: " + long_path.substr(0, 72) + "...";
  // The message has 23 + 72 + 3 = 98 characters, so it fills row 15 and puts its last 18 on row
  // 16. The path in it is cut to 72, one fewer than the reader keeps.
  EXPECT_EQ(run_.row(15), message.substr(0, 80));
  EXPECT_EQ(run_.row(16), message.substr(80));
  EXPECT_EQ(run_.reported(), std::vector<std::string>{message});
  EXPECT_EQ(read_file("disc1/games.bbs"),
            style_9(kDiscOneTitle, totals("1", "700")) + kGames);
}

TEST_F(DisccapsRunTest, ListWithoutAreasRewritesNothing) {
  write_config();
  write_board();
  ASSERT_TRUE(
      write_file(kList, dos({"DiskName Disc One", "1 disc1/games.bbs"})));

  // A list without its Areas line has nothing to do and nothing to fail, so the result is success,
  // with the banner and header number shown as in a full run.
  EXPECT_EQ(run(), kDisccapsAllRewritten);

  EXPECT_EQ(read_file("disc1/games.bbs"), kGames);
  EXPECT_FALSE(file_exists(kBackup));
  expect_banner();
  EXPECT_EQ(run_.row(9), "");
  EXPECT_EQ(run_.row(10), " Using Header Number:  9");
  expect_rows_blank(11, 25);
}

TEST_F(DisccapsRunTest, ListThatCannotBeReadIsReported) {
  write_config();
  write_board();
  write_list({"1 disc1/games.bbs"});
  // The first read of the list itself fails.
  bool armed = false;
  run_.fs().before_operation = [&](FsOp op, const std::string& path) {
    if (op != FsOp::kRead || path != kList || armed) return;
    run_.fs().fail(FsOp::kRead, 1);
    armed = true;
  };
  run_.fs().set_failure_reason("Stale file handle");

  // The list could be opened, so this counts as a failed area on row 15 and not as a fatal error
  // on row 9, as a list that cannot be opened does.
  EXPECT_EQ(run(), kDisccapsAreaFailed);

  EXPECT_EQ(run_.row(15), std::string("Error Reading ") + kList);
  EXPECT_EQ(run_.reported(),
            std::vector<std::string>{std::string("Error Reading ") + kList +
                                     ": Stale file handle"});
}

// A list or a configuration that is a directory cannot be opened, as on DOS.
TEST_F(DisccapsRunTest, DirectoryForListOrConfigurationIsNotOpened) {
  // The configuration itself is good and names a directory as its list. The next two runs put a
  // directory in place of the configuration, first named on the command line, then under the
  // default name, which gives its own message.
  write_config("9", kConfig, "listdir");
  std::filesystem::create_directory("listdir");
  EXPECT_EQ(run(), kDisccapsFatal);
  EXPECT_EQ(run_.row(9), "Error Opening listdir!");
  EXPECT_EQ(run_.reported(),
            std::vector<std::string>{"\a\aError Opening listdir (" +
                                     run_.dir().path_of("listdir") +
                                     ")!\a\a: Is a directory"});

  std::filesystem::create_directory("cfgdir");
  EXPECT_EQ(run_.run({"cfgdir"}), kDisccapsFatal);
  EXPECT_EQ(run_.row(9), "Error Opening cfgdir!");

  std::filesystem::create_directory("DISCCAPS.CFG");
  EXPECT_EQ(run_.run({}), kDisccapsFatal);
  EXPECT_EQ(run_.row(9), "Cannot Open Config File Disccaps.cfg!");
}

TEST_F(DisccapsRunTest, OnlyTheFirstArgumentCounts) {
  write_config();
  write_board();
  write_list({"1 disc1/games.bbs"});

  EXPECT_EQ(run({kConfig, "R", "more"}), kDisccapsAllRewritten);
  EXPECT_EQ(read_file(kBackup), kGames);
  // Each ignored argument is said, on standard error only; a quiet run
  // keeps the lines.
  const std::vector<std::string> ignored = {
      "the argument 'R' is ignored; every listing of the CD-ROM area list is "
      "rewritten",
      "the argument 'more' is ignored; every listing of the CD-ROM area list "
      "is rewritten"};
  EXPECT_EQ(run_.reported(), ignored);
  EXPECT_EQ(run_.row(15), "");
  std::ostringstream messages;
  TextConsole quiet(messages, nullptr, LogSettings{"disccaps", true});
  EXPECT_EQ(run_.run_on(quiet, {"-q", kConfig, "R", "more"}),
            kDisccapsAllRewritten);
  EXPECT_EQ(messages.str(),
            "disccaps: " + ignored[0] + "\ndisccaps: " + ignored[1] + "\n");
  EXPECT_EQ(run({kConfig}), kDisccapsAllRewritten);
  // The lines reported are those of the latest run, so one without extra arguments leaves none.
  EXPECT_TRUE(run_.reported().empty());
}

TEST_F(DisccapsRunTest, HeaderNumberZeroShowsTheStyleDrawn) {
  write_config("0");
  write_board();
  write_list({"1 disc1/games.bbs"});
  run_.set_draw(32767);  // 32767 * 10 / 32768 = 9

  EXPECT_EQ(run(), kDisccapsAllRewritten);

  EXPECT_EQ(run_.row(10), " Using Header Number:  9");
  EXPECT_EQ(run_.random().draws(), 1);
  // No DiskName line comes before the area, so the title is just " Cd-Rom", centred.
  EXPECT_EQ(read_file("disc1/games.bbs"),
            style_9(centred(" Cd-Rom", 60), totals("1", "700")) + kGames);
}

TEST_F(DisccapsRunTest, DefaultConfigurationNames) {
  write_board();
  write_list({"1 disc1/games.bbs"});
  write_config("9", "disccaps.cfg");
  EXPECT_EQ(run({}), kDisccapsAllRewritten);
  EXPECT_EQ(read_file(kBackup), kGames);

  // The upper-case name comes first where both are there.
  write_config("9", "DISCCAPS.CFG", "nosuch.lst");
  // Only the upper-case configuration names nosuch.lst, so the message shows which one was read.
  // On a file system that ignores case the second write replaces the first file and the result is
  // the same.
  EXPECT_EQ(run({}), kDisccapsFatal);
  EXPECT_EQ(run_.row(9), "Error Opening nosuch.lst!");
}

TEST_F(DisccapsRunTest, UsageScreenWithoutConfiguration) {
  write_board();

  EXPECT_EQ(run({}), kDisccapsFatal);

  expect_banner();
  EXPECT_EQ(run_.row(9), "Cannot Open Config File Disccaps.cfg!");
  EXPECT_EQ(run_.screen().color_at(1, 9), kBlinkingYellow);
  // Column 37 is the closing exclamation mark, so both ends of the message are checked for the
  // colour; 31 on row 11 and 51 on row 13 are last columns too.
  EXPECT_EQ(run_.screen().color_at(37, 9), kBlinkingYellow);
  EXPECT_EQ(run_.row(10), "");
  EXPECT_EQ(run_.row(11), "Usage:   DISCCAPS <config.name>");
  EXPECT_EQ(run_.screen().color_at(1, 11), kLightRed);
  EXPECT_EQ(run_.screen().color_at(31, 11), kLightRed);
  EXPECT_EQ(run_.row(12), "");
  EXPECT_EQ(run_.screen().text_at(1, 13, 51),
            "   PLEASE SEE DISCCAPS.DOC FOR MORE DETAILS!       ");
  EXPECT_EQ(run_.screen().color_at(4, 13), kWhite);
  EXPECT_EQ(run_.screen().color_at(51, 13), kWhite);
  expect_rows_blank(14, 25);
  // Two bells before the message and two after it; they ring without taking a column on row 9.
  EXPECT_EQ(run_.screen().bell_count(), 4);
  EXPECT_EQ(run_.reported(),
            std::vector<std::string>{
                "\a\aCannot Open Config File Disccaps.cfg (" +
                run_.dir().path_of("DISCCAPS.CFG") + ")!\a\a: " +
                reason_opening("nosuch.cfg")});
  EXPECT_EQ(run_.screen().usage_hints(),
            std::vector<std::string>{"See disccaps(1) or DISCCAPS.DOC."});
  EXPECT_EQ(list_directory("disc1"),
            (std::vector<std::string>{"games.bbs", "utils.bbs"}));
}

struct FatalCase {
  const char* name;
  Args args;
  std::string config_line_5;  // the configuration is written unless empty
  std::string list_path;
  std::string message;  // row 9 as shown, bells taking no column
  int color;
  int bells;
};

void PrintTo(const FatalCase& c, std::ostream* out) { *out << c.name; }

class DisccapsFatalTest : public DisccapsRunTest,
                          public testing::WithParamInterface<FatalCase> {};

TEST_P(DisccapsFatalTest, EndsTheRunOnRowNine) {
  const FatalCase& c = GetParam();
  write_board();
  write_list({"1 disc1/games.bbs"});
  if (!c.config_line_5.empty())
    write_config("9", kConfig, c.list_path, c.config_line_5);

  EXPECT_EQ(run(c.args), kDisccapsFatal);

  expect_banner();
  EXPECT_EQ(run_.row(9), c.message);
  EXPECT_EQ(run_.screen().color_at(1, 9), c.color);
  EXPECT_EQ(run_.screen().bell_count(), c.bells);
  EXPECT_EQ(run_.reported().size(), 1u);
  expect_rows_blank(10, 25);
  // The list and the board are there in each case, so an untouched listing and a missing backup
  // show that the run ended before the first area.
  EXPECT_EQ(read_file("disc1/games.bbs"), kGames);
  EXPECT_FALSE(file_exists(kBackup));
}

// A file that cannot be opened gives blinking yellow and four bells; a configuration line of 73
// characters, one over the limit, gives light red and two. An empty list path is reported like a
// missing file, hence the message with nothing between "Opening" and the exclamation mark.
INSTANTIATE_TEST_SUITE_P(
    Errors, DisccapsFatalTest,
    testing::Values(FatalCase{"ConfigurationNotThere",
                              {"nosuch.cfg"},
                              "",
                              kList,
                              "Error Opening nosuch.cfg!",
                              kBlinkingYellow,
                              4},
                    FatalCase{"ListNotThere",
                              {kConfig},
                              "cdrom/",
                              "nosuch.lst",
                              "Error Opening nosuch.lst!",
                              kBlinkingYellow,
                              4},
                    FatalCase{"ListPathEmpty",
                              {kConfig},
                              "cdrom/",
                              "",
                              "Error Opening !",
                              kBlinkingYellow,
                              4},
                    FatalCase{
                        "ConfigurationLineTooLong",
                        {kConfig},
                        std::string(73, 'd'),
                        kList,
                        "Configuration File Line To Long!  Please Run Config!!",
                        kLightRed,
                        2}),
    [](const testing::TestParamInfo<FatalCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(DisccapsRunTest, OpenFailureLeavesTheColourWhite) {
  EXPECT_EQ(run({"nosuch.cfg"}), kDisccapsFatal);
  // This is the colour for later output, not that of the message on row 9, which is blinking
  // yellow.
  EXPECT_EQ(run_.screen().color(), kWhite);
}

TEST_F(DisccapsRunTest, ConfigurationLineOf72IsAccepted) {
  write_board();
  write_list({"1 disc1/games.bbs"});
  // The longest line accepted. No directory of that name is made, and the run succeeds without it.
  write_config("9", kConfig, kList, std::string(72, 'd'));
  EXPECT_EQ(run(), kDisccapsAllRewritten);
}

TEST_F(DisccapsRunTest, HelpAndVersionTouchNothing) {
  write_board();
  for (const char* request : {"--help", "--version"}) {
    EXPECT_EQ(run({request}), kDisccapsAllRewritten) << request;
    EXPECT_TRUE(run_.screen().final_screen_text().empty()) << request;
    EXPECT_NE(run_.output(), "") << request;
  }
  // The output is that of the last request in the loop, --version; the help text of the run before
  // is gone from it.
  EXPECT_EQ(run_.output(), "disccaps " CAPS_VERSION "\n");
  EXPECT_EQ(list_directory(), (std::vector<std::string>{"disc1", "disc2"}));
}

TEST_F(DisccapsRunTest, UnknownOptionTouchesNothingAndExitsOne) {
  write_board();
  // --drive takes the next argument as its value, and "C:" lacks the equals sign and the
  // directory, so the run ends with a usage error on the error output and an empty screen.
  EXPECT_EQ(run({"--drive", "C:"}), kDisccapsFatal);
  EXPECT_EQ(run_.errors(),
            "disccaps: option '--drive' needs a value of the form X:=DIR, not "
            "'C:'\nUsage: disccaps [OPTION]... [CONFIG]\n"
            "Try 'disccaps --help' for more information.\n");
  EXPECT_TRUE(run_.screen().final_screen_text().empty());
  EXPECT_EQ(list_directory(), (std::vector<std::string>{"disc1", "disc2"}));
}

TEST_F(DisccapsRunTest, DiskNameInUtf8BecomesTheTitleInCp437) {
  write_config();
  write_board();
  write_list({"DiskName Caf\xC3\xA9 Tunes", "1 disc1/games.bbs"});

  EXPECT_EQ(run(), kDisccapsAllRewritten);

  // The title is centred by its converted bytes: 10 + 7 = 17 leave 43 of 60, 22 in front and 21
  // behind. Counted in UTF-8 it would be one byte longer and the row would be off.
  EXPECT_EQ(read_file("disc1/games.bbs"),
            style_9(centred("Caf\x82 Tunes Cd-Rom", 60), totals("1", "700")) +
                kGames);
  EXPECT_EQ(run_.screen().notes(),
            std::vector<std::string>{"The disk names of cdareas.lst were read "
                                     "as UTF-8 and written in code page 437"});
  EXPECT_TRUE(run_.reported().empty());
}

TEST_F(DisccapsRunTest, UnderUtf8ADiskNameWithoutItsCp437FormEndsTheRun) {
  write_config();
  write_board();
  // Lines 1 and 2 are the list's remark and its Areas line.
  write_list({"DiskName Caf\xC3\xA9 Tunes", "1 disc1/games.bbs",
              "DiskName 5 \xE2\x82\xAC Disc", "3 disc2/art.bbs"});

  // Under utf-8 a name that cannot be converted ends the run when its line is reached, not when
  // the list is opened, which is why the first area is already rewritten.
  EXPECT_EQ(run({"--config-encoding", "utf-8", kConfig}), kDisccapsFatal);

  // The areas before it are done; none after it is touched.
  EXPECT_EQ(read_file("disc1/games.bbs"),
            style_9(centred("Caf\x82 Tunes Cd-Rom", 60), totals("1", "700")) +
                kGames);
  EXPECT_EQ(read_file("disc2/art.bbs"), kArt);
  const std::string message =
      "\a\aDisk Name On Line 5: U+20AC Not In Code Page 437!\a\a";
  EXPECT_EQ(run_.row(9), "Disk Name On Line 5: U+20AC Not In Code Page 437!");
  EXPECT_EQ(run_.screen().color_at(1, 9), kBlinkingYellow);
  EXPECT_EQ(run_.reported(), std::vector<std::string>{message});
}

}  // namespace
}  // namespace caps
