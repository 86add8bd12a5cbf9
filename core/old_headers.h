#ifndef CORE_OLD_HEADERS_H_
#define CORE_OLD_HEADERS_H_

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/header_styles.h"
#include "core/listing_lines.h"
#include "platform/dos_text.h"

namespace caps {

// Which lines of a former listing the rewrite leaves out: the headers that
// earlier runs wrote, and nothing else. Every other line the board wrote
// is kept, in its place.
//  - At the top, every line up to the first that is not empty and does not
//    begin with a space, 0x1F or a byte from 0xB0 to 0xDF: the bytes every
//    header row begins with. That is the header of the last run, and any
//    decoration the board put above its lines.
//  - Further down, any run of lines that is a whole header of one of the
//    nine styles in one of its forms, whatever its fields hold: a board
//    that puts new lines on top, or two listings joined into one, must not
//    pile headers up. Of two forms that match from one line, the longer
//    goes. Half a header stays.
// A line that may begin a header further down is held until it is known
// whether it does; at most one form's rows are held, each no longer than a
// header row, so memory stays small whatever the listing.
class OldHeaderFilter {
 public:
  // A line held, and where it stood in the file, so that a kept one can
  // be copied from there.
  struct Line {
    std::string text;  // as read, CRs dropped, without its LF
    bool ended = false;  // it had an LF
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool as_written = false;  // its bytes in the file are those written
  };

  enum class Verdict {
    kKeep,   // the caller writes the line, after the released ones
    kTaken,  // the filter has it: held, released or left out
  };

  // The next line of the text: as read (at most its head, for a long
  // line), without its LF, whether it had one, whether more of it follows
  // its head, and where it stands.
  Verdict offer(std::string_view text, bool ended, bool continues,
                std::int64_t start, std::int64_t end, bool as_written);
  // The end of the text: what is still held is settled.
  void finish();
  // Lines held earlier that turned out to be kept, in order. The caller
  // writes them, before the line it offered last where that is kept, and
  // clears the list.
  std::vector<Line>& released() { return released_; }
  // Lines left out so far.
  std::int64_t dropped() const { return dropped_; }

 private:
  struct Held {
    Line line;
    // Bit r of rows[f] is set where the line is row r of form f.
    std::array<std::uint32_t, kHeaderForms> rows{};
  };

  bool is_top_header_line(std::string_view text) const;
  bool hold_if_row(std::string_view text, bool ended, bool continues, std::int64_t start,
                   std::int64_t end, bool as_written);
  void settle(bool more_may_follow);

  bool at_top_ = true;
  std::deque<Held> held_;
  std::vector<Line> released_;
  std::int64_t dropped_ = 0;
};

// What a rewrite would make of a listing, read once to its end.
struct ListingSurvey {
  ListingStats stats;
  // Lines of old headers the rewrite leaves out.
  std::int64_t dropped = 0;
  // Bytes other than Ctrl-Z, CR and LF stand after the end-of-file mark:
  // the rewrite keeps the mark and everything after it.
  bool text_after_mark = false;
};

// A line's head as the DOS reader gives it, and whether it ended with an
// LF: the form offer() takes.
std::string_view text_of(std::string_view head, bool& ended);

// Reads the listing from where the reader stands to its end, and past its
// end-of-file mark. False where a read failed.
bool survey_listing(DosTextReader& in, ListingSurvey& survey);

// Once the reader's text has ended at a Ctrl-Z: reads on from it, and
// true where a byte other than Ctrl-Z, CR and LF follows (reading stops at
// the first). False also where a read failed; `failed` then says so.
bool text_after_mark(DosTextReader& in, bool& failed);

}  // namespace caps

#endif  // CORE_OLD_HEADERS_H_
