/*
 * Tests the console layer from the inside out. ScreenBuffer models the 80 by 25 screen with its
 * cursor, colours and bells; the CP437 functions turn its bytes into Unicode; TerminalScreen turns
 * the same calls into escape sequences; and TextConsole sends messages to one stream at once and
 * the final screen to another on finish. Expected output is compared byte for byte, so a change in
 * the order of escapes shows up as a failure.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "platform/cp437.h"
#include "platform/screen_buffer.h"
#include "platform/terminal_screen.h"
#include "platform/text_console.h"

namespace caps {
namespace {

// One write from a start position: where its text lands, where the cursor
// ends and how many bells it sounds.
struct CursorCase {
  const char* name;
  int column;
  int row;
  std::string bytes;
  // Where reading back starts, which need not be where the write began: the second wrap case reads
  // only the "c" that landed on row 4.
  int text_column;
  int text_row;
  std::string text;
  int cursor_column;
  int cursor_row;
  int bells;
};

// Filling column 80 moves the cursor at once: from column 79, "ab" fills the row and "c" lands in
// column 1 below. CR erases nothing, so X in column 1 leaves "abc" at column 5. A position off the
// screen leaves the cursor where it was, here at 1, 1.
TEST(ScreenBufferTest, CursorRules) {
  const CursorCase cases[] = {
      {"plain", 5, 2, "abc", 5, 2, "abc", 8, 2, 0},
      {"wrap at column 80", 79, 3, "abc", 79, 3, "ab", 2, 4, 0},
      {"wrap continues on next row", 79, 3, "abc", 1, 4, "c", 2, 4, 0},
      {"column 80 moves on at once", 80, 7, "z", 80, 7, "z", 1, 8, 0},
      {"LF keeps the column", 5, 2, "ab\ncd", 7, 3, "cd", 9, 3, 0},
      {"CR goes to column 1", 5, 2, "abc\rX", 1, 2, "X   abc", 2, 2, 0},
      {"CR LF starts the next row", 5, 2, "ab\r\ncd", 1, 3, "cd", 3, 3, 0},
      {"BEL takes no column", 1, 1, "a\a\ab", 1, 1, "ab", 3, 1, 2},
      {"off-screen position ignored", 81, 1, "q", 1, 1, "q", 2, 1, 0},
      {"row 0 ignored", 4, 0, "q", 1, 1, "q", 2, 1, 0},
  };
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenBuffer screen;
    screen.go_to(c.column, c.row);
    screen.write(c.bytes);
    EXPECT_EQ(screen.text_at(c.text_column, c.text_row,
                             static_cast<int>(c.text.size())),
              c.text);
    EXPECT_EQ(screen.cursor_column(), c.cursor_column);
    EXPECT_EQ(screen.cursor_row(), c.cursor_row);
    EXPECT_EQ(screen.bell_count(), c.bells);
  }
}

// Rows 1 to 25 each start with their own letter, so a scroll shows.
class ScrollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int row = 1; row <= kScreenRows; ++row) {
      screen_.go_to(1, row);
      // One letter a row, A on row 1 to Y on row 25, short enough not to wrap and scroll during
      // the setup.
      screen_.write(std::string(1, static_cast<char>('A' + row - 1)));
    }
  }
  ScreenBuffer screen_;
};

// Row 1 is lost, Y moves up to row 24 and a blank row comes in below, while the cursor keeps its
// column.
TEST_F(ScrollTest, LineFeedOnRow25ScrollsOneRow) {
  screen_.go_to(10, 25);
  screen_.write("\n");
  EXPECT_EQ(screen_.text_at(1, 1, 1), "B");
  EXPECT_EQ(screen_.text_at(1, 24, 1), "Y");
  EXPECT_EQ(screen_.row_text(25), std::string(80, ' '));
  EXPECT_EQ(screen_.cursor_column(), 10);
  EXPECT_EQ(screen_.cursor_row(), 25);
}

// The z is stored before the wrap scrolls the screen, so it ends up on row 24 and not on row 25.
TEST_F(ScrollTest, WritingColumn80OfRow25ScrollsAtOnce) {
  screen_.go_to(80, 25);
  screen_.write("z");
  EXPECT_EQ(screen_.text_at(1, 1, 1), "B");
  EXPECT_EQ(screen_.text_at(80, 24, 1), "z");
  EXPECT_EQ(screen_.text_at(1, 24, 1), "Y");
  EXPECT_EQ(screen_.row_text(25), std::string(80, ' '));
  EXPECT_EQ(screen_.cursor_column(), 1);
  EXPECT_EQ(screen_.cursor_row(), 25);
}

TEST(ScreenBufferTest, ColoursAndClearing) {
  ScreenBuffer screen;
  screen.go_to(1, 4);
  screen.write(std::string(kScreenColumns, 'x'));
  screen.set_color(kLightRed);
  screen.go_to(10, 4);
  // Clearing includes the cursor's own cell, so columns 10 to 80 become 71 blanks in the current
  // colour, and the cursor stays put.
  screen.clear_to_end_of_row();
  EXPECT_EQ(screen.cursor_column(), 10);
  EXPECT_EQ(screen.cursor_row(), 4);
  EXPECT_EQ(screen.row_text(4), std::string(9, 'x') + std::string(71, ' '));
  EXPECT_EQ(screen.color_at(9, 4), kLightGray);
  EXPECT_EQ(screen.color_at(10, 4), kLightRed);
  EXPECT_EQ(screen.color_at(80, 4), kLightRed);
  EXPECT_EQ(screen.color_at(1, 5), kLightGray);

  screen.go_to(1, 9);
  screen.write("r");
  // Colour is stored with each cell when it is written, so the earlier "r" stays light red.
  screen.set_color(kBlinkingYellow);
  screen.write("y");
  EXPECT_EQ(screen.color_at(1, 9), kLightRed);
  EXPECT_EQ(screen.color_at(2, 9), kBlinkingYellow);
  EXPECT_EQ(screen.color(), kBlinkingYellow);

  screen.set_color(kWhite);
  screen.clear_screen();
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.row_text(4), std::string(80, ' '));
  // This cell was blinking yellow: clearing the screen recolours cells with the current colour as
  // well as blanking them.
  EXPECT_EQ(screen.color_at(2, 9), kWhite);
  EXPECT_EQ(screen.final_screen_text(), "");
}

// Trailing blanks and the empty rows at the end are dropped, but the empty row 2 between texts is
// kept.
TEST(ScreenBufferTest, FinalScreenText) {
  ScreenBuffer screen;
  screen.set_color(kLightRed);
  screen.write("AB   \r\n\r\n");
  // The explicit length 11 keeps the bytes after the NUL. The NUL shows as a blank before x, and
  // the two bells take no column.
  screen.write(std::string("\a\x01\x1F\xC9\xCD\xBB\0x\a  ", 11));
  screen.go_to(1, 5);
  screen.write(std::string(3, '\0'));  // blank: row 5 is not kept
  EXPECT_EQ(screen.final_screen_text(), u8"AB\n\n☺▼╔═╗ x\n");
  EXPECT_EQ(screen.final_screen_text("\r\n"), u8"AB\r\n\r\n☺▼╔═╗ x\r\n");
}

// Reported text is kept exactly, bell byte included, but neither draws on the screen nor counts as
// a bell.
TEST(ScreenBufferTest, ReportKeepsMessagesAndLeavesTheScreen) {
  ScreenBuffer screen;
  screen.report("one\a");
  screen.report("two");
  EXPECT_EQ(screen.reported_messages(),
            (std::vector<std::string>{"one\a", "two"}));
  EXPECT_EQ(screen.final_screen_text(), "");
  EXPECT_EQ(screen.bell_count(), 0);
}

TEST(Cp437Test, GlyphTable) {
  const struct {
    unsigned char byte;
    char32_t code_point;
  } cases[] = {
      {0x00, 0x0020}, {0x01, 0x263A}, {0x07, 0x2022}, {0x0A, 0x25D9},
      {0x0D, 0x266A}, {0x1A, 0x2192}, {0x1F, 0x25BC}, {0x20, 0x0020},
      {0x41, 0x0041}, {0x7E, 0x007E}, {0x7F, 0x2302}, {0x80, 0x00C7},
      {0x9E, 0x20A7}, {0xB0, 0x2591}, {0xB3, 0x2502}, {0xBA, 0x2551},
      {0xC4, 0x2500}, {0xC9, 0x2554}, {0xCD, 0x2550}, {0xDB, 0x2588},
      {0xDF, 0x2580}, {0xE1, 0x00DF}, {0xE6, 0x00B5}, {0xFE, 0x25A0},
      {0xFF, 0x00A0},
  };
  for (const auto& c : cases) {
    // Where char is signed, bytes from 0x80 up arrive negative, so the lookup has to treat them as
    // unsigned.
    EXPECT_EQ(cp437_code_point(static_cast<char>(c.byte)), c.code_point)
        << "byte " << static_cast<int>(c.byte);
  }
  // Only 0x00 shares its glyph (the blank) with another byte.
  std::set<char32_t> glyphs;
  for (int byte = 1; byte < 256; ++byte) {
    glyphs.insert(cp437_code_point(static_cast<char>(byte)));
  }
  EXPECT_EQ(glyphs.size(), 255u);
}

// Covers glyphs of one, two and three UTF-8 bytes. The no-break space for 0xFF is spelled out in
// bytes because it looks like a plain blank.
TEST(Cp437Test, Utf8OfEveryWidth) {
  EXPECT_EQ(cp437_to_utf8("A\x82\xC9\x0D"), u8"Aé╔♪");
  EXPECT_EQ(cp437_to_utf8(std::string("\0\a", 2)), u8" •");
  EXPECT_EQ(cp437_to_utf8("\xFF"), "\xC2\xA0");
}

// A colour change is sent only with the next text, so the cursor move made after set_color comes
// first in the output. CR LF and the wrap at column 80 become explicit cursor moves, and filling
// column 80 of row 25 scrolls through a scroll region that is reset afterwards.
TEST(TerminalScreenTest, EscapeOutputAndFinish) {
  TerminalScreen screen;
  screen.clear_screen();
  screen.set_color(kLightRed);
  screen.go_to(3, 2);
  screen.write("A\r\nB\a");
  screen.set_color(kBlinkingYellow);
  screen.write("\xC9");
  screen.go_to(1, 5);
  screen.clear_to_end_of_row();
  screen.set_color(kWhite);
  screen.go_to(80, 6);
  screen.write("Zy");
  screen.set_color(kYellow);
  screen.go_to(80, 25);
  screen.write("Q");
  screen.finish();
  EXPECT_EQ(screen.take_output(),
            "\x1b[0;37m\x1b[H\x1b[2J"             // clear in light grey
            "\x1b[2;3H\x1b[0;91mA"                // light red
            "\x1b[3;1HB\a"                        // CR LF as a cursor move
            "\x1b[0;93;5m\u2554"                  // blinking yellow ╔
            "\x1b[5;1H\x1b[K"                     // clear to end of row
            "\x1b[6;80H\x1b[0;97mZ\x1b[7;1Hy"     // white, wrap at column 80
            "\x1b[25;80H\x1b[0;93mQ"              // yellow, then the scroll
            "\x1b[1;25r\x1b[25;1H\x1b" "D\x1b[r"
            "\x1b[0m\x1b[24;1H\r\n");             // below row 24 after it
  // Taking the output also empties it, so a second call returns nothing.
  EXPECT_EQ(screen.take_output(), "");
}

TEST(TextConsoleTest, ReportLinesAndFinalScreen) {
  std::ostringstream messages;
  std::ostringstream final_screen;
  TextConsole console(messages, final_screen);
  console.set_color(kBlinkingYellow);
  console.go_to(1, 9);
  // On the screen CR sends b over the E, and LF keeps column 2, so "c!" starts there on row 10.
  console.write("\a\aError Opening a\rb\nc!\a\a");
  // In a message the bells are dropped, and CR and LF become the glyphs ♪ and ◙, which keeps the
  // message on one line.
  console.report("\a\aError Opening a\rb\nc!\a\a");
  console.report(std::string("x\0\xBA", 3));
  EXPECT_EQ(messages.str(), u8"Error Opening a♪b◙c!\nx ║\n");
  // The final screen is held back until finish.
  EXPECT_EQ(final_screen.str(), "");

  console.finish();
  // CR and LF keep their DOS meaning on the screen itself.
  EXPECT_EQ(final_screen.str(),
            std::string(8, '\n') + "brror Opening a\n" + " c!\n");
  // The four bells come from write; the four in the reported text add none.
  EXPECT_EQ(console.screen().bell_count(), 4);
}

// A note goes to the log once per run, however often it is made, and a
// quiet run gives none; the screen never shows it.
TEST(TextConsoleTest, NotesOnceAndNoneWhenQuiet) {
  for (bool quiet : {false, true}) {
    std::ostringstream messages;
    std::ostringstream final_screen;
    TextConsole console(messages, final_screen);
    console.set_quiet(quiet);
    console.note("Listings cannot be locked here");
    console.note("Listings cannot be locked here");
    console.note("Another note");
    console.finish();
    // A note's line has the form of every other line of the log.
    EXPECT_EQ(messages.str(),
              quiet ? ""
                    : "Listings cannot be locked here\n"
                      "Another note\n");
    // A blank screen gives no output at all, not even a line end.
    EXPECT_EQ(final_screen.str(), "");
  }
}

}  // namespace
}  // namespace caps
