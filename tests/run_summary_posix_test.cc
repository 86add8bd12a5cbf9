// The line that ends a run's log: what the run did to the board's areas,
// each counted once, and "0 failed" exactly where the exit status is 0.
// POSIX: a listing that is a symbolic link to its own backup is the
// refusal.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/run_summary.h"
#include "disccaps/disccaps_entry.h"
#include "listcaps/area_description.h"
#include "listcaps/listcaps_entry.h"
#include "platform/text_console.h"
#include "tests/support/program_run.h"

namespace caps {
namespace {

using Args = std::vector<std::string>;

constexpr const char* kConfig =
    "Test Board\r\nareas.dat\r\nFirst\r\nSecond\r\ncdrom/\r\n1\r\n";
constexpr const char* kListing = "A.ZIP  1,000 01-02-94  A file\r\n";

// Six areas, one of each fate in the all-areas mode:
//   1 a1/  rewritten
//   2 d2/  a CD-ROM area, skipped (in CD-ROM mode created in cdrom/)
//   3 a3/  its listing missing: created
//   4 a4/  rewritten
//   5      a byte no DOS name can hold: fails
//   6 a6/  the listing is a link to its own backup: refused, which fails
// In delete-backup mode 5 and 6 are refused their lines.
void make_board() {
  const struct {
    const char* dir;
    bool cdrom;
  } areas[] = {{"a1/", false}, {"d2/", true},         {"a3/", false},
               {"a4/", false}, {"gone\x01/", false}, {"a6/", false}};
  std::vector<DescribedArea> described;
  for (const auto& area : areas) {
    DescribedArea one;
    one.listing_dir = area.dir;
    one.cdrom = area.cdrom;
    described.push_back(one);
  }
  for (const char* dir : {"a1", "d2", "a3", "a4", "a6", "cdrom"}) {
    std::filesystem::create_directory(dir);
  }
  ASSERT_TRUE(write_file("a1/qzfiles.bbs", kListing));
  ASSERT_TRUE(write_file("d2/qzfiles.bbs", kListing));
  ASSERT_TRUE(write_file("a4/qzfiles.bbs", kListing));
  ASSERT_TRUE(write_file("a6/qzfiles.bak", kListing));
  std::filesystem::create_symlink("qzfiles.bak", "a6/qzfiles.bbs");
  ASSERT_TRUE(write_file("areas.dat", encode_area_file(described)));
  ASSERT_TRUE(write_file("test.cfg", kConfig));
}

struct SummaryCase {
  const char* what;
  Args args;
  int status;
  const char* summary;  // empty: none
};

TEST(ListcapsSummaryTest, EveryModeCountsEachAreaOnce) {
  // clang-format off
  const SummaryCase cases[] = {
      {"every area", {"test.cfg"}, kExitAreaFailed,
       "2 areas rewritten, 1 created, 1 skipped (CD-ROM), 2 failed"},
      {"CD-ROM areas too", {"test.cfg", "R"}, kExitAreaFailed,
       "2 areas rewritten, 2 created, 0 skipped (CD-ROM), 2 failed"},
      {"delete-backup mode", {"test.cfg", "D"}, kExitAreaFailed,
       "3 lines written, 2 refused"},
      {"one area", {"test.cfg", "1"}, kExitDone,
       "1 area rewritten, 0 created, 0 skipped (CD-ROM), 0 failed"},
      {"one missing listing", {"test.cfg", "3"}, kExitDone,
       "0 areas rewritten, 1 created, 0 skipped (CD-ROM), 0 failed"},
      {"one CD-ROM area, refused", {"test.cfg", "2"}, kExitAreaFailed,
       "0 areas rewritten, 0 created, 0 skipped (CD-ROM), 1 failed"},
      {"one refused listing", {"test.cfg", "6"}, kExitAreaFailed,
       "0 areas rewritten, 0 created, 0 skipped (CD-ROM), 1 failed"},
      {"an area not found", {"test.cfg", "7"}, kExitFatal, ""},
      {"a missing configuration", {"nosuch.cfg"}, kExitFatal, ""},
      {"a dry run", {"-n", "test.cfg"}, kExitAreaFailed, ""},
      {"a dry run of delete-backup mode", {"test.cfg", "D", "-n"},
       kExitAreaFailed, ""},
  };
  // clang-format on
  for (const SummaryCase& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun run(run_listcaps);
    make_board();
    EXPECT_EQ(run.run(c.args), c.status);
    EXPECT_EQ(run.screen().summary(), c.summary);
    if (*c.summary != '\0') {
      EXPECT_EQ(run.screen().summary_failed(), c.status == kExitAreaFailed);
    }
  }
}

// The summary is the log's last line; a quiet run keeps it only where
// something failed, as it keeps the failures.
TEST(ListcapsSummaryTest, EndsTheLogAndStaysInAQuietRunOnlyOnAFailure) {
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet);
    ProgramRun run(run_listcaps);
    make_board();
    std::ostringstream messages;
    TextConsole console(messages, nullptr, LogSettings{"listcaps", quiet});
    EXPECT_EQ(run.run_on(console, {"test.cfg", "3"}), kExitDone);
    std::vector<std::string> lines = lines_of(messages.str());
    if (quiet) {
      EXPECT_TRUE(lines.empty()) << messages.str();
    } else {
      // The created listing's notes come first; they are no failure.
      ASSERT_EQ(lines.size(), 3u) << messages.str();
      EXPECT_EQ(lines[0].rfind("listcaps: Error Locating a3/qzfiles.bbs", 0),
                0u);
      EXPECT_EQ(lines[2],
                "listcaps: 0 areas rewritten, 1 created, 0 skipped (CD-ROM), "
                "0 failed");
    }

    std::ostringstream failed_messages;
    TextConsole failed_console(failed_messages, nullptr,
                               LogSettings{"listcaps", quiet});
    EXPECT_EQ(run.run_on(failed_console, {"test.cfg"}), kExitAreaFailed);
    lines = lines_of(failed_messages.str());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "listcaps: 3 areas rewritten, 0 created, 1 skipped (CD-ROM), "
              "2 failed");
    // Only the last line is a summary.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      EXPECT_EQ(lines[i].find(" rewritten, "), std::string::npos) << lines[i];
    }
  }
}

// Whatever operation fails: a run that ends on a fatal error gives no
// summary, and one that ends normally says "0 failed" (or "0 refused")
// exactly where its exit status is 0.
void expect_summary_agrees_with_status(const ProgramEntry& entry,
                                       const Args& args,
                                       void (*make)(), const char* clean) {
  long operations = 0;
  {
    ProgramRun reference(entry);
    make();
    reference.run(args);
    operations = reference.fs().operation_count();
  }
  ASSERT_GT(operations, 10);
  for (long n = 1; n <= operations; ++n) {
    SCOPED_TRACE(n);
    ProgramRun run(entry);
    make();
    run.fs().fail_operation_number(n);
    int status = run.run(args);
    const std::string& summary = run.screen().summary();
    if (status == 1) {
      EXPECT_EQ(summary, "");
      continue;
    }
    ASSERT_NE(summary, "") << "status " << status;
    const bool says_none_failed =
        summary.size() >= std::string(clean).size() &&
        summary.compare(summary.size() - std::string(clean).size(),
                        std::string::npos, clean) == 0;
    EXPECT_EQ(says_none_failed, status == 0) << summary;
    EXPECT_EQ(run.screen().summary_failed(), status != 0);
  }
}

void make_clean_board() {
  std::vector<DescribedArea> described(3);
  described[0].listing_dir = "a1/";
  described[1].listing_dir = "a2/";
  described[1].cdrom = 1;
  described[2].listing_dir = "a3/";
  for (const char* dir : {"a1", "a2", "a3"}) {
    std::filesystem::create_directory(dir);
  }
  ASSERT_TRUE(write_file("a1/qzfiles.bbs", kListing));
  ASSERT_TRUE(write_file("a3/qzfiles.bbs", kListing));
  ASSERT_TRUE(write_file("areas.dat", encode_area_file(described)));
  ASSERT_TRUE(write_file("test.cfg", kConfig));
}

TEST(ListcapsSummaryTest, AgreesWithTheExitStatusWhateverFails) {
  expect_summary_agrees_with_status(run_listcaps, {"test.cfg"},
                                    make_clean_board, " 0 failed");
  expect_summary_agrees_with_status(run_listcaps, {"test.cfg", "D"},
                                    make_clean_board, " 0 refused");
}

constexpr const char* kDiscConfig =
    "Test Board\r\ncdareas.lst\r\nFirst\r\nSecond\r\n\r\n9\r\n";

// Two listings that are there, one missing, one path too long.
void make_cdrom_board() {
  std::filesystem::create_directory("disc1");
  ASSERT_TRUE(write_file("disc1/utils.bbs", kListing));
  ASSERT_TRUE(write_file("disc1/games.bbs", kListing));
  ASSERT_TRUE(write_file(
      "cdareas.lst", "[Areas]\r\n1 disc1/utils.bbs\r\n2 disc1/missing.bbs\r\n"
                     "3 disc1/games.bbs\r\n4 disc1/" +
                         std::string(100, 'x') + "\r\n"));
  ASSERT_TRUE(write_file("disc.cfg", kDiscConfig));
}

void make_clean_cdrom_board() {
  std::filesystem::create_directory("disc1");
  ASSERT_TRUE(write_file("disc1/utils.bbs", kListing));
  ASSERT_TRUE(write_file("cdareas.lst", "[Areas]\r\n1 disc1/utils.bbs\r\n"));
  ASSERT_TRUE(write_file("disc.cfg", kDiscConfig));
}

TEST(DisccapsSummaryTest, CountsListingsRewrittenAndFailed) {
  ProgramRun run(run_disccaps);
  make_cdrom_board();
  EXPECT_EQ(run.run({"disc.cfg"}), kDisccapsAreaFailed);
  EXPECT_EQ(run.screen().summary(), "2 listings rewritten, 2 failed");
  EXPECT_TRUE(run.screen().summary_failed());

  ASSERT_TRUE(write_file("cdareas.lst", "[Areas]\r\n1 disc1/utils.bbs\r\n"));
  EXPECT_EQ(run.run({"disc.cfg"}), kDisccapsAllRewritten);
  EXPECT_EQ(run.screen().summary(), "1 listing rewritten, 0 failed");
  EXPECT_FALSE(run.screen().summary_failed());

  EXPECT_EQ(run.run({"--dry-run", "disc.cfg"}), kDisccapsAllRewritten);
  EXPECT_EQ(run.screen().summary(), "");
  EXPECT_EQ(run.run({"nosuch.cfg"}), kDisccapsFatal);
  EXPECT_EQ(run.screen().summary(), "");
}

TEST(DisccapsSummaryTest, AgreesWithTheExitStatusWhateverFails) {
  expect_summary_agrees_with_status(run_disccaps, {"disc.cfg"},
                                    make_clean_cdrom_board, " 0 failed");
}

TEST(RunSummaryTest, TheLeadingNounAgreesWithItsCount) {
  RunCounts counts;
  counts.rewritten = 1;
  counts.created = 1;
  counts.skipped_cdrom = 1;
  counts.failed = 1;
  EXPECT_EQ(area_summary(counts),
            "1 area rewritten, 1 created, 1 skipped (CD-ROM), 1 failed");
  EXPECT_EQ(listing_summary(counts), "1 listing rewritten, 1 failed");
  counts.rewritten = 0;
  EXPECT_EQ(listing_summary(counts), "0 listings rewritten, 1 failed");
  counts.lines_written = 1;
  counts.refused = 2;
  counts.failed = 0;
  EXPECT_EQ(delbak_summary(counts), "1 line written, 2 refused");
  // An area definition file that could not be read to its end.
  counts.failed = 1;
  EXPECT_EQ(delbak_summary(counts), "1 line written, 2 refused, 1 failed");
}

}  // namespace
}  // namespace caps
