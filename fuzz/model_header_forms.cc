// Whole old headers further down a listing, recognised from the style
// tables' own rows (fuzz/model_header.cc): a run of lines is a header when
// each line is its row's literal bytes with any text of at least the
// field's nominal width in each field's place.
#include <cstddef>
#include <string>
#include <vector>

#include "fuzz/model.h"

namespace caps {
namespace model {
namespace {

// Longer lines are never header rows, whatever they hold.
constexpr std::size_t kLongestHeaderRow = 255;
constexpr int kStyles = 9;

// The least length a line must have to be the row.
std::size_t least_length(const RowPattern& row) {
  std::size_t least = 0;
  for (const RowPiece& piece : row) {
    least += piece.slot ? piece.least : piece.literal.size();
  }
  return least;
}

class RowMatch {
 public:
  RowMatch(const RowPattern& row, const std::string& line)
      : row_(row),
        line_(line),
        tried_((row.size() + 1) * (line.size() + 1), false) {}

  // Whether the pieces from `piece` on make up the line from `at` to its
  // end. A slot tries every length it may have; a place once found not to
  // match is not tried again, so that no line costs more than pieces times
  // its length squared.
  bool all_digits(std::size_t begin, std::size_t end) const {
    for (std::size_t i = begin; i < end; ++i) {
      if (line_[i] < '0' || line_[i] > '9') return false;
    }
    return true;
  }

  bool from(std::size_t piece, std::size_t at) {
    if (piece == row_.size()) return at == line_.size();
    std::vector<bool>::reference tried =
        tried_[piece * (line_.size() + 1) + at];
    if (tried) return false;
    tried = true;
    const RowPiece& p = row_[piece];
    if (!p.slot) {
      return line_.compare(at, p.literal.size(), p.literal) == 0 &&
             from(piece + 1, at + p.literal.size());
    }
    for (std::size_t end = at + p.least; end <= line_.size(); ++end) {
      if (p.digits && !all_digits(at, end)) break;
      if (from(piece + 1, end)) return true;
      if (p.exact) break;
    }
    return false;
  }

 private:
  const RowPattern& row_;
  const std::string& line_;
  std::vector<bool> tried_;
};

bool row_matches(const RowPattern& row, const std::string& line) {
  if (line.size() > kLongestHeaderRow || line.size() < least_length(row)) {
    return false;
  }
  // Most lines part from every row at their first byte.
  if (!row.empty() && !row.front().slot &&
      line.compare(0, row.front().literal.size(), row.front().literal) != 0) {
    return false;
  }
  return RowMatch(row, line).from(0, 0);
}

const std::vector<std::vector<RowPattern>>& all_forms() {
  static const std::vector<std::vector<RowPattern>> forms = [] {
    std::vector<std::vector<RowPattern>> made;
    for (int style = 1; style <= kStyles; ++style) {
      made.push_back(header_form(style, true));
      made.push_back(header_form(style, false));
    }
    return made;
  }();
  return forms;
}

}  // namespace

std::size_t whole_header_at(const std::vector<std::string>& lines,
                            std::size_t from) {
  std::size_t longest = 0;
  if (from >= lines.size()) return 0;
  for (const std::vector<RowPattern>& form : all_forms()) {
    if (form.size() <= longest || lines.size() - from < form.size()) continue;
    bool whole = true;
    for (std::size_t r = 0; r < form.size() && whole; ++r) {
      whole = row_matches(form[r], lines[from + r]);
    }
    if (whole) longest = form.size();
  }
  return longest;
}

}  // namespace model
}  // namespace caps
