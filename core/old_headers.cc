/*
 * Sorts the lines of a former listing into old headers to leave out and lines to keep. At the top,
 * lines that are empty or begin like a header row are dropped outright; after the first other
 * line, a line is matched against the rows of the header forms and held while a header may still
 * be forming. Held lines are then dropped together as a whole header, or handed back through the
 * released list, which the caller empties as it goes. The survey runs the same filter, keeps only
 * the counts, and then reads on past the end-of-file mark.
 */
#include "core/old_headers.h"

#include <algorithm>

namespace caps {

namespace {

constexpr unsigned char kFirstBoxByte = 0xB0;
constexpr unsigned char kLastBoxByte = 0xDF;

// The bytes every header row begins with.
bool begins_like_a_row(std::string_view text) {
  if (text.empty()) return false;
  const unsigned char first = static_cast<unsigned char>(text.front());
  return first == ' ' || first == static_cast<unsigned char>(kArrowByte) ||
         (first >= kFirstBoxByte && first <= kLastBoxByte);
}

}  // namespace

bool OldHeaderFilter::is_top_header_line(std::string_view text) const {
  return text.empty() || begins_like_a_row(text);
}

std::string_view text_of(std::string_view head, bool& ended) {
  ended = !head.empty() && head.back() == '\n';
  if (ended) head.remove_suffix(1);
  return head;
}

OldHeaderFilter::Verdict OldHeaderFilter::offer(std::string_view text,
                                                bool ended, bool continues,
                                                std::int64_t start,
                                                std::int64_t end,
                                                bool as_written) {
  if (at_top_) {
    if (is_top_header_line(text)) {
      ++dropped_;
      return Verdict::kTaken;
    }
    // This is never set back, so from here on a line goes only as part of a whole header form.
    at_top_ = false;
  }
  // Nearly every line of a listing ends here, at its first byte.
  if (held_.empty() && !begins_like_a_row(text)) return Verdict::kKeep;
  // A taken line may already be in the released list when this returns, because holding a line
  // also settles what can be settled.
  if (hold_if_row(text, ended, continues, start, end, as_written)) {
    return Verdict::kTaken;
  }
  // No header has this line in it: what is held is settled without it.
  settle(false);
  return Verdict::kKeep;
}

// Holds the line where it may be a row of a header that begins here or
// above; false, with nothing held, where it is none.
bool OldHeaderFilter::hold_if_row(std::string_view text, bool ended,
                                  bool continues, std::int64_t start,
                                  std::int64_t end, bool as_written) {
  if (continues || text.size() > kLongestHeaderRow) return false;
  Held held;
  bool any = false;
  for (int form = 0; form < kHeaderForms; ++form) {
    // A header that begins here needs its first row; one that began above
    // needs no more rows than the form has.
    const std::size_t rows =
        std::min(header_form_rows(form), held_.size() + 1);
    // With two lines held, the new one can be row 0, 1 or 2 of a form; a later row would need
    // lines that are not there.
    for (std::size_t row = 0; row < rows; ++row) {
      if (is_header_form_row(form, row, text)) {
        held.rows[form] |= std::uint32_t{1} << row;
        any = true;
      }
    }
  }
  if (!any) return false;
  held.line.text.assign(text);
  held.line.ended = ended;
  held.line.start = start;
  held.line.end = end;
  held.line.as_written = as_written;
  held_.push_back(std::move(held));
  settle(true);
  return true;
}

void OldHeaderFilter::settle(bool more_may_follow) {
  while (!held_.empty()) {
    std::size_t whole = 0;
    bool may_grow = false;
    for (int form = 0; form < kHeaderForms; ++form) {
      const std::size_t rows = header_form_rows(form);
      const std::size_t looked = std::min(rows, held_.size());
      std::size_t row = 0;
      while (row < looked && (held_[row].rows[form] >> row & 1u) != 0) ++row;
      if (row < looked) continue;
      if (held_.size() >= rows) {
        whole = std::max(whole, rows);
      } else {
        may_grow = true;
      }
    }
    // Suppose three held lines make a whole three-row form and also the first three rows of a
    // five-row one. While more may follow, nothing is dropped yet, so that the longer form can
    // win; once nothing can, the three lines go.
    if (may_grow && more_may_follow) return;
    if (whole > 0) {
      dropped_ += static_cast<std::int64_t>(whole);
      held_.erase(held_.begin(), held_.begin() + static_cast<long>(whole));
      continue;
    }
    // No header begins at the front line, so it alone is given back. The next line is then tried
    // as a first row, which needs no second look at its text since its bits cover the rows it can
    // be.
    released_.push_back(std::move(held_.front().line));
    held_.pop_front();
  }
}

void OldHeaderFilter::finish() { settle(false); }

bool text_after_mark(DosTextReader& in, bool& failed) {
  failed = false;
  std::string_view piece;
  while (in.read_after_mark(piece)) {
    for (char c : piece) {
      if (c != kCtrlZ && c != '\r' && c != '\n') return true;
    }
  }
  failed = in.failed();
  return false;
}

bool survey_listing(DosTextReader& in, ListingSurvey& survey) {
  survey = ListingSurvey{};
  OldHeaderFilter filter;
  std::string head;
  for (;;) {
    std::string_view plain;
    bool ended = true;
    if (in.read_plain_line(plain)) {
      count_line(plain, survey.stats);
      filter.offer(plain, ended, false, 0, 0, true);
    } else if (in.read_line_head(head, kLineHeadSize)) {
      count_line(head, survey.stats);
      filter.offer(text_of(head, ended), ended, in.line_continues(), 0, 0,
                   false);
    } else {
      break;
    }
    // The survey only counts, so the kept lines are thrown away here; otherwise they would pile up
    // in memory.
    filter.released().clear();
  }
  if (in.failed()) return false;
  filter.finish();
  survey.dropped = filter.dropped();
  bool failed = false;
  survey.text_after_mark = text_after_mark(in, failed);
  return !failed;
}

}  // namespace caps
