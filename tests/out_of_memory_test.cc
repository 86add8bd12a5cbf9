// A run that runs out of memory anyway ends at once: its temporaries and an
// unfinished backup copy are removed, standard error says so, the status is
// 1, and every listing is as it was.
#include "platform/out_of_memory.h"

#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disccaps/disccaps_entry.h"
#include "listcaps/listcaps_entry.h"
#include "tests/support/crash_board.h"
#include "tests/support/program_run.h"

namespace caps {
namespace {

struct OutOfMemoryCase {
  const char* name;
  ProgramEntry entry;
  std::vector<std::string> args;
  void (*make_board)();
  const std::vector<std::string>& listings;
  bool hard_links;
  // Where the allocation fails: at the first write to a file whose path
  // holds this.
  const char* failing_path;
};

TEST(OutOfMemoryTest, EndsTheRunAndRemovesItsUnfinishedFiles) {
  const OutOfMemoryCase cases[] = {
      {"listcaps temporary", run_listcaps, {kListcapsConfig},
       make_listcaps_board, listcaps_listings(), true, ".rewrite-"},
      // The first area's new listing waits, written, for its flush while
      // the next one is prepared: it must not be put in place after the
      // run was to stop.
      {"listcaps second area", run_listcaps, {kListcapsConfig},
       make_listcaps_board, listcaps_listings(), true, "a3/.qzfiles.bbs"},
      {"listcaps backup copy", run_listcaps, {kListcapsConfig},
       make_listcaps_board, listcaps_listings(), false, "qzfiles.bak"},
      {"delbak.bat temporary", run_listcaps, {kListcapsConfig, "D"},
       make_listcaps_board, listcaps_listings(), true, ".rewrite-"},
      {"disccaps temporary", run_disccaps, {kDisccapsConfig},
       make_disccaps_board, disccaps_listings(), true, ".rewrite-"},
  };
  for (const OutOfMemoryCase& c : cases) {
    ProgramRun run(c.entry);
    c.make_board();
    std::vector<FileState> before;
    for (const std::string& listing : c.listings) {
      before.push_back(file_state(listing));
    }
    const std::string delbak_before = read_file("delbak.bat");
    run.fs().refuse_hard_links(!c.hard_links);
    const std::string failing_path = c.failing_path;
    run.fs().before_operation = [&](FsOp op, const std::string& path) {
      if (op == FsOp::kWrite && path.find(failing_path) != std::string::npos) {
        throw std::bad_alloc();
      }
    };
    ::testing::internal::CaptureStderr();
    int status = run_unless_out_of_memory(c.name, [&] { return run.run(c.args); });
    std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, kExitOutOfMemory) << c.name;
    EXPECT_EQ(error, std::string(c.name) +
                         ": out of memory; the run stopped, its unfinished "
                         "files removed\n");
    EXPECT_EQ(temporaries_under(), std::vector<std::string>{}) << c.name;
    EXPECT_FALSE(file_exists("a1/qzfiles.bak") && !c.hard_links) << c.name;
    for (std::size_t i = 0; i < c.listings.size(); ++i) {
      EXPECT_EQ(file_state(c.listings[i]), before[i])
          << c.name << ": " << c.listings[i];
    }
    EXPECT_EQ(read_file("delbak.bat"), delbak_before) << c.name;
  }
}

}  // namespace
}  // namespace caps
