/*
 * Keeps a text screen in memory as one row-major array of cells, filled at the cursor in the
 * current colour. The query methods read it back by 1-based column and row, and
 * final_screen_text() turns it into UTF-8. Messages and hints go to separate lists and leave the
 * cells alone.
 */
#include "platform/screen_buffer.h"

#include <algorithm>

#include "platform/cp437.h"

namespace caps {

namespace {

bool is_blank(char byte) { return byte == ' ' || byte == '\0'; }

}  // namespace

void ScreenBuffer::clear_screen() {
  cells_.fill(Cell{' ', color()});
  home_cursor();
}

void ScreenBuffer::clear_to_end_of_row() {
  blank_to_end_of_row(cursor_column(), cursor_row());
}

void ScreenBuffer::report(std::string_view message) {
  reported_.emplace_back(message);
}

void ScreenBuffer::usage_hint(std::string_view line) {
  hints_.emplace_back(line);
}

std::string ScreenBuffer::row_text(int row) const {
  return text_at(1, row, kScreenColumns);
}

std::string ScreenBuffer::text_at(int column, int row, int length) const {
  std::string text;
  // The first position off the screen ends the loop, so a start at column 0 gives an empty string.
  for (int at = column; at < column + length && on_screen(at, row); ++at) {
    text += cell(at, row).byte;
  }
  return text;
}

int ScreenBuffer::color_at(int column, int row) const {
  return on_screen(column, row) ? cell(column, row).color : -1;
}

std::string ScreenBuffer::final_screen_text(std::string_view line_end) const {
  std::string text;
  for (int row = 1; row <= last_written_row(); ++row) {
    std::string bytes = row_text(row);
    auto end = std::find_if_not(bytes.rbegin(), bytes.rend(), is_blank);
    // end.base() is just past the last non-blank byte; a blank row above a written one becomes an
    // empty line.
    bytes.erase(end.base(), bytes.end());
    text += cp437_to_utf8(bytes);
    text += line_end;
  }
  return text;
}

bool ScreenBuffer::on_screen(int column, int row) {
  return column >= 1 && column <= kScreenColumns && row >= 1 &&
         row <= kScreenRows;
}

ScreenBuffer::Cell& ScreenBuffer::cell(int column, int row) {
  // The range is not checked here, so callers must pass a position on the screen; column 1 of row
  // 2 is index 80.
  return cells_[(row - 1) * kScreenColumns + (column - 1)];
}

const ScreenBuffer::Cell& ScreenBuffer::cell(int column, int row) const {
  return cells_[(row - 1) * kScreenColumns + (column - 1)];
}

void ScreenBuffer::blank_to_end_of_row(int from_column, int row) {
  for (int column = from_column; column <= kScreenColumns; ++column) {
    cell(column, row) = Cell{' ', color()};
  }
}

int ScreenBuffer::last_written_row() const {
  for (int row = kScreenRows; row >= 1; --row) {
    std::string bytes = row_text(row);
    if (!std::all_of(bytes.begin(), bytes.end(), is_blank)) return row;
  }
  return 0;
}

void ScreenBuffer::put_glyph(char byte) {
  cell(cursor_column(), cursor_row()) = Cell{byte, color()};
}

void ScreenBuffer::sound_bell() { ++bells_; }

void ScreenBuffer::scroll_up() {
  // The ranges overlap, which a forward copy allows as the destination starts first. The bottom
  // row still holds its old cells until it is blanked.
  std::copy(cells_.begin() + kScreenColumns, cells_.end(), cells_.begin());
  blank_to_end_of_row(1, kScreenRows);
}

}  // namespace caps
