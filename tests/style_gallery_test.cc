// --show-styles of both programs, run whole in-process: each header of the
// gallery is the one the rewrite puts at the top of a listing, byte for
// byte, and the gallery changes nothing and draws nothing.
#include "core/style_gallery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "disccaps/disccaps_entry.h"
#include "listcaps/area_description.h"
#include "listcaps/listcaps_entry.h"
#include "tests/support/program_run.h"

namespace caps {
namespace {

using Args = std::vector<std::string>;

constexpr const char* kBoardName = "The Gallery Test BBS";
constexpr const char* kFreeText1 = "Every file was checked before it was listed";
constexpr const char* kFreeText2 = "Ask the sysop for older discs";

std::string config_text(const std::string& list_path, int header_number) {
  return std::string(kBoardName) + "\r\n" + list_path + "\r\n" + kFreeText1 +
         "\r\n" + kFreeText2 + "\r\ncdrom/\r\n" +
         std::to_string(header_number) + "\r\n";
}

// A usual file line: the name in 12 columns, the size in the next 9.
std::string file_line(int number, long long size) {
  std::string name = "F" + std::to_string(100000 + number).substr(1) + ".ZIP";
  std::string size_text = std::to_string(size);
  return name + std::string(12 - name.size(), ' ') +
         std::string(9 - size_text.size(), ' ') + size_text +
         " 01-02-94  Sample file\r\n";
}

// The file lines of the sample area: as many files and bytes as the
// gallery's headers count.
std::string sample_file_lines() {
  const long long each = kSampleByteTotal / kSampleFileCount;
  std::string lines;
  for (int i = 1; i < kSampleFileCount; ++i) lines += file_line(i, each);
  lines += file_line(static_cast<int>(kSampleFileCount),
                     kSampleByteTotal - each * (kSampleFileCount - 1));
  return lines;
}

// One gallery block in --raw form: its title line, its header, its line of
// the fields shown.
struct RawBlock {
  std::string title;
  std::string header;
  std::string shows;
};

std::vector<RawBlock> raw_blocks(const std::string& output) {
  std::vector<RawBlock> blocks;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a line without CR LF: " << output.substr(start);
      break;
    }
    lines.push_back(output.substr(start, end - start));
    start = end + 2;
  }
  RawBlock block;
  bool in_block = false;
  for (const std::string& line : lines) {
    if (!in_block) {
      if (line.empty()) continue;
      block = RawBlock{line, "", ""};
      in_block = true;
    } else if (line.rfind("Shows: ", 0) == 0) {
      block.shows = line;
      blocks.push_back(block);
      in_block = false;
    } else {
      block.header += line + "\r\n";
    }
  }
  EXPECT_FALSE(in_block) << "a block without its Shows line";
  return blocks;
}

bool screen_is_blank(const ProgramRun& run) {
  for (int row = 1; row <= kScreenRows; ++row) {
    if (!run.row(row).empty()) return false;
  }
  return true;
}

// Every file of the directory tree under the current directory, with its
// bytes.
std::map<std::string, std::string> tree_contents() {
  std::map<std::string, std::string> files;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(".")) {
    std::string path = entry.path().generic_string();
    files[path] = entry.is_regular_file() ? read_file(path) : "<directory>";
  }
  return files;
}

// A LISTCAPS board of one area, "File Area 1 ...", holding the sample
// totals, whose configuration asks for `header_number`.
void make_listcaps_board(int header_number) {
  DescribedArea area;
  area.name = kSampleAreaName;
  area.listing_dir = "a1/";
  ASSERT_TRUE(std::filesystem::create_directory("a1"));
  ASSERT_TRUE(write_file("a1/qzfiles.bbs", sample_file_lines()));
  ASSERT_TRUE(write_file("areas.dat", encode_area_file({area})));
  ASSERT_TRUE(write_file("test.cfg", config_text("areas.dat", header_number)));
}

// A DISCCAPS board whose one area is on the disc "Sample Disc".
void make_disccaps_board(int header_number) {
  ASSERT_TRUE(write_file("qzfiles.2", sample_file_lines()));
  ASSERT_TRUE(write_file("cdareas.lst",
                         "[Areas]\r\nDiskName Sample Disc\r\n1  qzfiles.2\r\n"));
  ASSERT_TRUE(
      write_file("test.cfg", config_text("cdareas.lst", header_number)));
}

struct ProgramCase {
  const char* name;
  ProgramEntry entry;
  void (*make_board)(int header_number);
  const char* listing;
  int exit_done;
};

const ProgramCase kPrograms[] = {
    {"listcaps", run_listcaps, make_listcaps_board, "a1/qzfiles.bbs",
     kExitDone},
    {"disccaps", run_disccaps, make_disccaps_board, "qzfiles.2",
     kDisccapsAllRewritten},
};

// The header the gallery shows for a style is, byte for byte, the one the
// rewrite then puts at the top of the listing of an area with the same
// title, texts, totals and moment.
TEST(StyleGalleryTest, RawHeaderIsTheOneTheRewriteWrites) {
  for (const ProgramCase& program : kPrograms) {
    for (int style = kFirstHeaderStyle; style <= kLastHeaderStyle; ++style) {
      SCOPED_TRACE(std::string(program.name) + " style " +
                   std::to_string(style));
      ProgramRun run(program.entry);
      program.make_board(style);
      ASSERT_EQ(run.run({"--show-styles=" + std::to_string(style), "--raw",
                         "test.cfg"}),
                program.exit_done)
          << run.errors();
      std::vector<RawBlock> blocks = raw_blocks(run.output());
      ASSERT_EQ(blocks.size(), 1u) << run.output();
      EXPECT_EQ(blocks[0].title, "Header Number " + std::to_string(style));

      ASSERT_EQ(run.run({"test.cfg"}), program.exit_done);
      EXPECT_EQ(read_file(program.listing),
                blocks[0].header + sample_file_lines());
    }
  }
}

// All nine, in order, each as --show-styles=N shows it alone.
TEST(StyleGalleryTest, AllNineAreTheSingleStylesInOrder) {
  for (const ProgramCase& program : kPrograms) {
    SCOPED_TRACE(program.name);
    ProgramRun run(program.entry);
    program.make_board(1);
    ASSERT_EQ(run.run({"--raw", "--show-styles", "test.cfg"}),
              program.exit_done);
    std::vector<RawBlock> all = raw_blocks(run.output());
    ASSERT_EQ(all.size(), 9u);
    std::string joined;
    for (int style = kFirstHeaderStyle; style <= kLastHeaderStyle; ++style) {
      ProgramRun single(program.entry);
      program.make_board(1);
      ASSERT_EQ(single.run({"test.cfg", "--raw",
                            "--show-styles=" + std::to_string(style)}),
                program.exit_done);
      if (style > kFirstHeaderStyle) joined += "\r\n";
      joined += single.output();
    }
    EXPECT_EQ(run.output(), joined);
  }
}

// Which fields each style shows, as the sysop reads it under the header.
TEST(StyleGalleryTest, EachStyleNamesTheFieldsItShows) {
  const char* const kListcapsShows[] = {
      "Shows: area title, board name, free texts 1 and 2, totals, date and "
      "time, area flags",
      "Shows: area title, free text 1, totals",
      "Shows: area title, free texts 1 and 2, totals",
      "Shows: area title, board name, free texts 1 and 2, totals",
      "Shows: area title, totals",
      "Shows: area title, totals",
      "Shows: area title, board name, totals, area flags",
      "Shows: area title, board name, free texts 1 and 2, totals, date, area "
      "flags",
      "Shows: area title, totals, date, area flags",
  };
  for (const ProgramCase& program : kPrograms) {
    SCOPED_TRACE(program.name);
    ProgramRun run(program.entry);
    ASSERT_EQ(run.run({"--show-styles", "--raw"}), program.exit_done);
    std::vector<RawBlock> blocks = raw_blocks(run.output());
    ASSERT_EQ(blocks.size(), 9u);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      // DISCCAPS writes no flag rows.
      std::string expected = kListcapsShows[i];
      std::size_t flags = expected.find(", area flags");
      if (std::string(program.name) == "disccaps" &&
          flags != std::string::npos) {
        expected.erase(flags);
      }
      EXPECT_EQ(blocks[i].shows, expected) << "style " << i + 1;
    }
  }
}

// The form the terminal draws: every byte through the glyph table, the
// 0x1F arrow as ▼; the texts where no configuration file can be read.
TEST(StyleGalleryTest, StyleSixAsTheTerminalDrawsItWithTheSampleTexts) {
  ProgramRun run(run_listcaps);
  run.clock().set(Date{2026, 12, 22}, TimeOfDay{14, 11, 0});
  ASSERT_EQ(run.run({"--show-styles=6"}), kExitDone);
  EXPECT_EQ(
      run.output(),
      "Header Number 6\n"
      "╒═══════════════════════════════════════════════════════════════════════════╕\n"
      "│                               File Area 1 ...                             │█\n"
      "│                                                                           │█\n"
      "│           Total Files: 1,234             Total Bytes: 5,678,901           │█\n"
      "╘═══════════════════════════════════════════════════════════════════════════╛█\n"
      "  ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀\n"
      "      ╒══════════════════════════════════════════════════════════════════╕\n"
      "╒═════╡ Use This Letter To Tag Files For Download..NO Comma Is Necessary │█\n"
      "│     ╘══════════════════════════════════════════════════════════════════╛█\n"
      "│      ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀\n"
      "│╒══════════════════════════════════════════════════════════════════════════╕\n"
      "││ Filename     Size      Date                 File Description             │█\n"
      "│╘══════════════════════════════════════════════════════════════════════════╛█\n"
      "▼  ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀\n"
      "Shows: area title, totals\n");
}

// The texts are those of the configuration file the run would read: the
// one named (--show-styles takes no value from the next argument), else
// the default one; the sample texts where it cannot be read, and a note
// says so.
TEST(StyleGalleryTest, TextsComeFromTheConfigurationTheRunWouldRead) {
  const std::string board_row =
      "║" + center_in_width(kBoardName, kBoardLineWidth + 52) + "║";
  const std::string text_row =
      "║   " + center_in_width(kFreeText1, kTextLineWidth) + "  ║";
  const std::string sample_board_row =
      "║" + center_in_width(kSampleBoardName, kBoardLineWidth + 52) + "║";
  const std::string sample_text_row =
      "║   " + center_in_width(kSampleFreeText2, kTextLineWidth) + "  ║";
  struct TextsCase {
    const char* name;
    ProgramEntry entry;
    const char* config_file;  // written with the test's texts; null: none
    Args args;
    bool own_texts;
    const char* note_names;  // the file the note names
  };
  const TextsCase cases[] = {
      {"listcaps named", run_listcaps, "my.cfg", {"--show-styles", "my.cfg"},
       true, nullptr},
      {"listcaps default", run_listcaps, "LISTCAPS.CFG", {"--show-styles=1"},
       true, nullptr},
      {"listcaps mode ignored", run_listcaps, "my.cfg",
       {"my.cfg", "D", "--show-styles=1"}, true, nullptr},
      {"listcaps missing", run_listcaps, "other.cfg",
       {"--show-styles=1", "my.cfg"}, false, "my.cfg"},
      {"listcaps no default", run_listcaps, nullptr, {"--show-styles"}, false,
       "LISTCAPS.CFG"},
      {"disccaps named", run_disccaps, "my.cfg", {"my.cfg", "--show-styles"},
       true, nullptr},
      {"disccaps default", run_disccaps, "DISCCAPS.CFG", {"--show-styles=1"},
       true, nullptr},
      {"disccaps missing", run_disccaps, "DISCCAPS.CFG",
       {"--show-styles", "my.cfg"}, false, "my.cfg"},
  };
  for (const TextsCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run(c.entry);
    if (c.config_file != nullptr) {
      ASSERT_TRUE(write_file(c.config_file, config_text("areas.dat", 5)));
    }
    ASSERT_EQ(run.run(c.args), 0);
    const std::string out = run.output();
    EXPECT_EQ(out.find(board_row) != std::string::npos, c.own_texts) << out;
    EXPECT_EQ(out.find(text_row) != std::string::npos, c.own_texts);
    EXPECT_EQ(out.find(sample_board_row) != std::string::npos, !c.own_texts);
    EXPECT_EQ(out.find(sample_text_row) != std::string::npos, !c.own_texts);
    if (c.note_names == nullptr) {
      EXPECT_TRUE(run.screen().notes().empty());
    } else {
      ASSERT_EQ(run.screen().notes().size(), 1u);
      EXPECT_EQ(run.screen().notes()[0].rfind(c.note_names, 0), 0u)
          << run.screen().notes()[0];
    }
  }
}

// On a board that a run would rewrite (or give a delbak.bat), the gallery
// touches nothing, draws nothing and ends with 0.
TEST(StyleGalleryTest, ChangesNoFileAndDrawsNoScreen) {
  const std::vector<Args> listcaps_lines = {
      {"--show-styles", "test.cfg"},
      {"test.cfg", "D", "--show-styles=4"},
      {"--show-styles=2", "--raw", "test.cfg", "R"},
      {"--dry-run", "--show-styles"},
      {"--show-styles=9", "test.cfg", "1"},
  };
  const std::vector<Args> disccaps_lines = {
      {"--show-styles", "test.cfg"},
      {"--show-styles=8", "--raw", "test.cfg"},
      {"--show-styles"},
  };
  for (const ProgramCase& program : kPrograms) {
    const std::vector<Args>& lines = std::string(program.name) == "listcaps"
                                         ? listcaps_lines
                                         : disccaps_lines;
    for (const Args& args : lines) {
      SCOPED_TRACE(std::string(program.name) + " " +
                   ::testing::PrintToString(args));
      ProgramRun run(program.entry);
      program.make_board(3);
      if (std::string(program.name) == "listcaps") {
        ASSERT_TRUE(write_file("LISTCAPS.CFG", config_text("areas.dat", 3)));
      } else {
        ASSERT_TRUE(
            write_file("DISCCAPS.CFG", config_text("cdareas.lst", 3)));
      }
      std::map<std::string, std::string> before = tree_contents();
      EXPECT_EQ(run.run(args), 0) << run.errors();
      EXPECT_EQ(tree_contents(), before);
      EXPECT_TRUE(screen_is_blank(run));
      EXPECT_TRUE(run.reported().empty());
      EXPECT_EQ(run.output().rfind("Header Number ", 0), 0u);
    }
  }
}

// The README and both manual pages show the gallery a sysop would see
// without a configuration file on the day they name: a style changed in
// the tables must be changed there too.
TEST(StyleGalleryTest, ReadmeAndManualPagesShowTheGalleryAsItIs) {
  struct Document {
    const char* path;  // relative to the source tree
    ProgramEntry entry;
    const char* start;  // what stands just before the gallery
    const char* end;    // and just after it
  };
  const Document documents[] = {
      {"/README.md", run_listcaps, "```text\n", "```\n"},
      {"/listcaps/listcaps.1", run_listcaps, ".nf\n", ".fi\n"},
      {"/disccaps/disccaps.1", run_disccaps, ".nf\n", ".fi\n"},
  };
  for (const Document& document : documents) {
    SCOPED_TRACE(document.path);
    ProgramRun run(document.entry);
    run.clock().set(Date{2026, 12, 22}, TimeOfDay{14, 11, 0});
    ASSERT_EQ(run.run({"--show-styles"}), 0);
    std::string text = read_file(std::string(CAPS_SOURCE_DIR) + document.path);
    std::size_t begin =
        text.find(std::string(document.start) + "Header Number 1\n");
    ASSERT_NE(begin, std::string::npos);
    begin += std::string(document.start).size();
    std::size_t end = text.find(document.end, begin);
    ASSERT_NE(end, std::string::npos);
    std::string shown = text.substr(begin, end - begin);
    // The manual pages write each '-' as the roff escape for it.
    for (std::size_t at = shown.find("\\-"); at != std::string::npos;
         at = shown.find("\\-", at)) {
      shown.erase(at, 1);
    }
    EXPECT_EQ(shown, run.output());
  }
}

// A number outside 1..9, or none after "=", is a wrong option: exit 1, the
// message and the usage line, and no gallery.
TEST(StyleGalleryTest, WrongStyleNumberIsAnOptionError) {
  for (const char* argument :
       {"--show-styles=", "--show-styles=0", "--show-styles=10",
        "--show-styles=x", "--show-styles=-1", "--show-styles= 3"}) {
    SCOPED_TRACE(argument);
    ProgramRun run(run_listcaps);
    EXPECT_EQ(run.run({argument}), kExitFatal);
    EXPECT_EQ(run.output(), "");
    EXPECT_NE(run.errors().find("listcaps: option '--show-styles'"),
              std::string::npos)
        << run.errors();
    EXPECT_TRUE(screen_is_blank(run));
  }
}

}  // namespace
}  // namespace caps
