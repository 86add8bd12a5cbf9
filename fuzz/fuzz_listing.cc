/*
 * Turns fuzz input into a listing that looks like a real one often enough to reach the header
 * recognition. built_listing takes one byte per piece, which settles both the kind of piece and
 * its line end, and the helpers take the piece's contents from the same InputBytes. Headers come
 * from the model's header_rows and may then be spoiled. As the input is used strictly front to
 * back, the order of the reads decides what a given input means.
 */
#include "fuzz/fuzz_listing.h"

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/model.h"

namespace caps {
namespace {

// Enough pieces for several headers among file lines, few enough that an
// input stays quick to run.
constexpr int kMostPieces = 64;
// The most input bytes taken for the text of an ordinary line, not the length of the whole line.
constexpr std::size_t kLineText = 80;
// Texts that make a header's rows longer than any header row may be.
constexpr std::size_t kLongFieldText = 255;

// Picked by the remainder of the piece byte, so kPieceKinds must stay last as the count. Whole
// headers hold two of the twelve places and so come up twice as often as any other kind.
enum Piece {
  kBytes,
  kFileLine,
  kContinuation,
  kEmptyLine,
  kHighByteLine,
  kFrameByteLine,
  kGroupLine,
  kWholeHeader,
  kWholeHeaderAgain,
  kHalfHeader,
  kMarkThenText,
  kMarkThenEnds,
  kPieceKinds
};

// A text line's end: the DOS one, a bare LF, or none, so that the next
// piece goes on in the same line.
const char* const kLineEnds[] = {"\r\n", "\n", "\r\n", ""};

// Three bytes make the size, highest first: 1, 0, 0 gives 65536, shown as "65,536" and padded on
// the left to nine places. The largest, "16,777,215", has ten characters and is left to push the
// rest of the line along, not cut.
std::string file_line(InputBytes& in) {
  std::string name = without_line_bytes(in.text(8)) + ".ZIP";
  std::int64_t size = in.byte();
  size = size << 8 | in.byte();
  size = size << 8 | in.byte();
  std::string field = model::grouped(size);
  if (name.size() < 13) name.resize(13, ' ');
  if (field.size() < 9) field.insert(0, 9 - field.size(), ' ');
  return name + field + " 01-02-95 " + without_line_bytes(in.text(kLineText));
}

// The area number is read only for the LISTCAPS form, so the same bytes after the name mean
// different counts in the two forms.
std::vector<std::string> header_rows_from(InputBytes& in) {
  int style = static_cast<int>(1 + in.byte() % 9);
  unsigned flags = in.byte();
  bool listcaps = (flags & 1) != 0;
  std::size_t most = (flags & 2) != 0 ? kLongFieldText : kLineText;
  model::HeaderInput h;
  h.cdrom = (flags & 4) != 0;
  h.free_download = (flags & 8) != 0;
  h.preview = (flags & 16) != 0;
  h.board_name = without_line_bytes(in.text(most));
  h.free_text_1 = without_line_bytes(in.text(most));
  h.free_text_2 = without_line_bytes(in.text(most));
  std::string name = without_line_bytes(in.text(most));
  h.title = listcaps ? model::listcaps_title(in.byte(), name)
                     : model::disccaps_title(name);
  for (int i = 0; i < 2; ++i) h.file_count = h.file_count << 8 | in.byte();
  for (int i = 0; i < 4; ++i) h.byte_total = h.byte_total << 8 | in.byte();
  // Makes totals with a minus sign, which the unsigned bytes above cannot give.
  if ((flags & 32) != 0) h.byte_total = -h.byte_total;
  Moment m = moment_from(in);
  h.year = m.year;
  h.month = m.month;
  h.day = m.day;
  h.hour = m.hour;
  h.minute = m.minute;
  return model::header_rows(style, h, listcaps);
}

// A header that is not whole: its top or its bottom, one row left out, a
// byte taken out of a row or changed in it.
void spoil(std::vector<std::string>& rows, InputBytes& in) {
  // The three bytes are read before the choice, so each way of spoiling uses the same amount of
  // input. rows must not be empty, or the remainder below would divide by zero.
  unsigned how = in.byte();
  std::size_t row = in.byte() % rows.size();
  // At least 1, so that a top part keeps a row and a bottom part loses one. With five rows and row
  // 3, the top is the first three rows and the bottom the last two.
  const long cut = static_cast<long>(row == 0 ? 1 : row);
  // The added 1 keeps the divisor above zero for an empty row; a position just past the row's end
  // changes nothing in the last two cases.
  std::size_t at = in.byte() % (rows[row].size() + 1);
  switch (how % 5) {
    case 0:
      rows.resize(static_cast<std::size_t>(cut));
      break;
    case 1:
      rows.erase(rows.begin(), rows.begin() + cut);
      break;
    case 2:
      rows.erase(rows.begin() + static_cast<long>(row));
      break;
    case 3:
      if (at < rows[row].size()) rows[row].erase(at, 1);
      break;
    default: {
      char byte = without_line_bytes(std::string(1, static_cast<char>(how)))[0];
      if (at < rows[row].size()) rows[row][at] = byte;
      break;
    }
  }
}

std::string header_piece(InputBytes& in, bool whole, const char* end) {
  std::vector<std::string> rows = header_rows_from(in);
  if (!whole && !rows.empty()) spoil(rows, in);
  std::string text;
  for (const std::string& row : rows) text += row + end;
  return text;
}

// Marks and line ends only: a tail that goes.
std::string ends_after_mark(InputBytes& in) {
  static const char kEnds[] = {model::kModelCtrlZ, '\r', '\n'};
  std::string tail(1, model::kModelCtrlZ);
  // Up to seven more bytes follow the first mark: a count byte of 10 gives two.
  for (unsigned n = in.byte() % 8; n > 0; --n) tail += kEnds[in.byte() % 3];
  return tail;
}

}  // namespace

std::string built_listing(InputBytes& in) {
  std::string listing;
  // The end of input is looked at only between pieces; a piece begun on the last byte is filled
  // out with zeros and empty texts.
  for (int piece = 0; piece < kMostPieces && !in.at_end(); ++piece) {
    unsigned kind = in.byte();
    // The top two bits pick the end: byte 193 is a file line (193 % 12 = 1) with no end (193 >> 6
    // = 3).
    const char* end = kLineEnds[kind >> 6];
    // Only the top bit counts here, giving CR LF or LF and never the empty end, so a header's rows
    // do not run together.
    const char* header_end = kLineEnds[kind >> 7];
    switch (kind % kPieceKinds) {
      case kBytes:
        listing += in.text(255);
        break;
      case kFileLine:
        listing += file_line(in) + end;
        break;
      case kContinuation:
        listing += " " + without_line_bytes(in.text(kLineText)) + end;
        break;
      case kEmptyLine:
        // With no line end this piece would add nothing, so it falls back to CR LF.
        listing += end[0] == '\0' ? "\r\n" : end;
        break;
      case kHighByteLine:
        listing += static_cast<char>(0x80 | in.byte());
        listing += without_line_bytes(in.text(kLineText)) + end;
        break;
      case kFrameByteLine: {
        // Values 0 to 47 give the bytes 0xB0 to 0xDF, and 48 stands for the one frame byte outside
        // that run, 0x1F.
        unsigned first = in.byte() % 49;
        listing += static_cast<char>(first == 48 ? 0x1F : 0xB0 + first);
        listing += without_line_bytes(in.text(kLineText)) + end;
        break;
      }
      case kGroupLine:
        listing += "\x02" + without_line_bytes(in.text(kLineText)) + end;
        break;
      case kWholeHeader:
      case kWholeHeaderAgain:
        listing += header_piece(in, true, header_end);
        break;
      case kHalfHeader:
        listing += header_piece(in, false, header_end);
        break;
      case kMarkThenText:
        // The text is not cleaned, so line ends and further marks may follow the first mark.
        listing += model::kModelCtrlZ + in.text(kLineText);
        break;
      default:
        listing += ends_after_mark(in);
        break;
    }
  }
  return listing;
}

}  // namespace caps
