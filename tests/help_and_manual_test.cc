// The --help of both programs and their manual pages: one shape for both,
// so that a sysop who knows one finds the same things in the other.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disccaps/disccaps_entry.h"
#include "listcaps/listcaps_entry.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

// Holds the help texts and manual pages of both programs to one shape. The table from programs()
// supplies what may differ between them, and each test loops over it with the same checks. The
// help is taken as a string and checked line by line. The pages are read from the source tree, cut
// into their requests and compared with fixed lists or with the page that came first. The last
// test hands the pages to the system's own reader.
constexpr std::size_t kHelpWidth = 79;

struct ProgramPages {
  const char* name;
  std::string help;
  const char* usage;
  const char* manual_page;  // relative to the source tree
  const char* other;        // the other program
  const char* format_section;
};

std::vector<ProgramPages> programs() {
  return {
      {"listcaps", listcaps_help(),
       "Usage: listcaps [OPTION]... [CONFIG [D | R | AREA]]",
       "/listcaps/listcaps.1", "disccaps", "AREA DEFINITION FILE"},
      {"disccaps", disccaps_help(), "Usage: disccaps [OPTION]... [CONFIG]",
       "/disccaps/disccaps.1", "listcaps", "CD-ROM AREA LIST"},
  };
}

TEST(HelpTest, BothProgramsHaveTheSameShape) {
  for (const ProgramPages& program : programs()) {
    SCOPED_TRACE(program.name);
    // The size check comes first because front() and back() on an empty vector are undefined. As
    // an ASSERT it ends the whole test, so a help text that is too short also stops the check of
    // the next program.
    std::vector<std::string> lines = lines_of(program.help);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), program.usage);
    EXPECT_EQ(lines.back(), std::string("See ") + program.name + "(1).");
    // The headings in this order, each after a blank line.
    std::vector<std::string> headings;
    // Starts at 1: the usage line was compared whole above, and the heading check below looks at
    // lines[i - 1].
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      EXPECT_LE(line.size(), kHelpWidth) << line;
      // A line never ends in a lone sign such as "\\", which would read
      // as something else there.
      if (line.size() >= 2 && line[line.size() - 2] == ' ') {
        // The cast is needed because isalnum is undefined for a negative char, which a byte above
        // 127 can be.
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(line.back())))
            << line;
      }
      // A heading starts in the first column and ends in a colon; an indented line ending in a
      // colon is not one. The empty() test must stay first, as back() needs at least one
      // character.
      if (!line.empty() && line.back() == ':' && line[0] != ' ') {
        EXPECT_EQ(lines[i - 1], "") << line;
        headings.push_back(line);
      }
    }
    EXPECT_EQ(headings,
              (std::vector<std::string>{"Modes:", "Options:", "Board paths:",
                                        "Exit status:"}));
    for (const char* option :
         {"-q, --quiet", "-n, --dry-run", "--follow-symlinks", "--drive X:=DIR",
          "--current-drive X:", "--show-styles[=N]", "--raw", "--script KIND",
          "--help", "--version"}) {
      EXPECT_NE(program.help.find(option), std::string::npos) << option;
    }
    // The leading newline ties each status to the start of a line, so a digit elsewhere in the
    // text does not count.
    for (const char* status : {"\n  0  ", "\n  1  ", "\n  2  "}) {
      EXPECT_NE(program.help.find(status), std::string::npos) << status;
    }
  }
}

std::string manual_page(const ProgramPages& program) {
  return read_file(std::string(CAPS_SOURCE_DIR) + program.manual_page);
}

// The argument of each line that starts with the request, in page order: ".SH NAME" gives "NAME".
// The cut at 4 fits only requests of three characters, such as ".TH", plus the space. A request
// without an argument is passed over.
std::vector<std::string> requests_of(const std::string& page,
                                     const std::string& request) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(page)) {
    if (line.rfind(request + " ", 0) == 0) found.push_back(line.substr(4));
  }
  return found;
}

TEST(ManualTest, BothPagesHaveTheSameHeaderAndSections) {
  std::string date;
  std::vector<std::string> departures;
  for (const ProgramPages& program : programs()) {
    SCOPED_TRACE(program.name);
    const std::string page = manual_page(program);
    ASSERT_FALSE(page.empty());
    std::vector<std::string> title = requests_of(page, ".TH");
    ASSERT_EQ(title.size(), 1u);
    std::string upper;
    // Holds only for names made of the letters a to z: 'l' becomes 'L'.
    for (const char* c = program.name; *c != '\0'; ++c) upper += *c - 'a' + 'A';
    const std::string prefix = upper + " 1 \"";
    ASSERT_EQ(title[0].rfind(prefix, 0), 0u) << title[0];
    // The date runs from the end of the prefix to the next quote. Without that quote the rest of
    // the line is taken, and the comparison of the whole line below then fails.
    const std::string page_date =
        title[0].substr(prefix.size(), title[0].find('"', prefix.size()) -
                                           prefix.size());
    EXPECT_EQ(title[0], prefix + page_date +
                            "\" \"listcaps " CAPS_VERSION "\" \"User Commands\"");
    // The first page sets the date and the second must repeat it, so both pages have to be updated
    // together.
    if (date.empty()) date = page_date;
    EXPECT_EQ(page_date, date);

    std::vector<std::string> sections = requests_of(page, ".SH");
    std::vector<std::string> wanted = {
        "NAME", "SYNOPSIS", "DESCRIPTION", "MODES", "OPTIONS",
        "CONFIGURATION FILE", program.format_section, "LISTING LINES", "OUTPUT",
        "EXIT STATUS", "ENVIRONMENT", "FILES", "DIFFERENCES FROM DOS",
        "REPORTING PROBLEMS", "SEE ALSO"};
    EXPECT_EQ(sections, wanted);
    EXPECT_NE(page.find(".SH SEE ALSO\n.BR " + std::string(program.other) +
                        " (1)"),
              std::string::npos);
    for (const char* variable : {".B NO_COLOR", ".B TERM"}) {
      EXPECT_NE(page.find(variable), std::string::npos) << variable;
    }
    // The departures are told under the same headings in both pages.
    std::vector<std::string> subsections = requests_of(page, ".SS");
    if (departures.empty()) departures = subsections;
    EXPECT_EQ(subsections, departures);
  }
}

TEST(ManualTest, ManReaderFindsNothingToWarnAbout) {
#ifdef _WIN32
  GTEST_SKIP() << "no manual reader on Windows";
#else
  if (std::system("man --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "man is not installed (Debian: apt-get install man-db)";
  }
  TempDir dir;
  for (const ProgramPages& program : programs()) {
    // Warnings go to a file of their own, because man can succeed and still warn: the exit status
    // alone would not show them.
    const std::string command = std::string("MANWIDTH=80 man --warnings -l ") +
                                CAPS_SOURCE_DIR + program.manual_page +
                                " 2>warnings.txt >page.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << program.name;
    EXPECT_EQ(read_file("warnings.txt"), "") << program.name;
    EXPECT_NE(read_file("page.txt").find("SEE ALSO"), std::string::npos);
  }
#endif
}

}  // namespace
}  // namespace caps
