/*
 * Draws the start-up box by building its eight rows as strings and then writing each at its own
 * position, from the first row down. Each frame character is one byte, so the length of a string
 * is its width in columns.
 */
#include "core/banner.h"

#include <string>

#include "core/header_fields.h"

namespace caps {

namespace {

constexpr char kTopLeft = '\xD6';
constexpr char kTopRight = '\xB7';
constexpr char kBottomLeft = '\xD3';
constexpr char kBottomRight = '\xBD';
constexpr char kRule = '\xC4';
constexpr char kSide = '\xBA';

// Rows 3 to 7: who made the programs and where to report problems.
constexpr const char* kCourtesyRow = "         Courtesy of        ";
constexpr const char* kProjectName = "The LISTCAPS Project";
constexpr const char* kSlogan = "A header for every area";
// Joined at compile time, so CAPS_VERSION must be defined as a string literal.
constexpr const char* kVersionText = "Version " CAPS_VERSION;
constexpr const char* kReportText = "Report bugs: see README";

std::string border(char left, char right) {
  return left + std::string(kBannerInnerWidth, kRule) + right;
}

// Neither pads nor cuts: the text must be exactly kBannerInnerWidth long, or the right border
// moves out of line.
std::string boxed(std::string_view inner) {
  return kSide + std::string(inner) + kSide;
}

// Cuts the text before centring it, so a long one cannot push the border out.
std::string centred(std::string_view text) {
  return boxed(
      center_in_width(text.substr(0, kBannerInnerWidth), kBannerInnerWidth));
}

}  // namespace

void draw_banner(Console& console, std::string_view title) {
  const std::string rows[] = {
      border(kTopLeft, kTopRight),
      boxed(title),
      boxed(kCourtesyRow),
      centred(kProjectName),
      centred(kSlogan),
      centred(kVersionText),
      centred(kReportText),
      border(kBottomLeft, kBottomRight),
  };
  int row = kBannerFirstRow;
  for (const std::string& text : rows) {
    console.go_to(kBannerColumn, row++);
    console.write(text);
  }
}

}  // namespace caps
