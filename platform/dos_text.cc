/*
 * Turns DOS text into LF-ended text on the way in and LF back into CR LF on the way out. The
 * reader keeps one buffer: fill() loads it and cuts it at a Ctrl-Z, and the line readers take
 * bytes from a shared position, refilling once they reach the end of the text. Reading in pieces
 * also keeps state about the current line, so a head comes first, then its chunks, then the
 * questions about how it ended. The writer gathers converted bytes, and its caller must finish
 * with a checked flush.
 */
#include "platform/dos_text.h"

#include <algorithm>
#include <cstring>

namespace caps {

namespace {

// The length of the run of bytes before the first LF or CR. Two memchr
// calls are several times faster than a loop over the bytes, and this is
// where a rewrite spends most of its processor time.
std::size_t ordinary_run(const char* start, std::size_t available) {
  std::size_t run = available;
  for (char stop : {'\n', '\r'}) {
    // The second search covers only the bytes before the first hit, so the nearer stop wins: in
    // "ab\rc\n" the LF cuts the run to 4, then the CR cuts it to 2.
    const void* found = std::memchr(start, stop, run);
    if (found != nullptr) run = static_cast<const char*>(found) - start;
  }
  return run;
}

}  // namespace

DosTextReader::DosTextReader(ReadableFile& file)
    : file_(file), buffer_(new char[kTextBufferSize]) {}

// Call only when position_ has reached length_, since the read overwrites the buffer. False also
// when a Ctrl-Z is the first byte read, which leaves no text.
bool DosTextReader::fill() {
  if (ended_) return false;
  long got = file_.read(buffer_.get(), kTextBufferSize);
  if (got <= 0) {
    if (got < 0) failed_ = true;
    ended_ = true;
    return false;
  }
  length_ = filled_ = static_cast<std::size_t>(got);
  position_ = 0;
  // Offsets are counted from 0 by adding up the reads, so they are file positions only if the file
  // stood at its first byte and nobody else reads from it.
  buffer_start_ = next_read_at_;
  next_read_at_ += got;
  // The bytes before a Ctrl-Z are the last of the input, so the readers
  // below never meet one.
  const void* ctrl_z = std::memchr(buffer_.get(), kCtrlZ, length_);
  if (ctrl_z != nullptr) {
    length_ = static_cast<const char*>(ctrl_z) - buffer_.get();
    // With buffer_start_ 65536 and the Ctrl-Z at index 100, the mark is at 65636. filled_ keeps
    // the full count for read_after_mark().
    end_mark_ = buffer_start_ + static_cast<std::int64_t>(length_);
    after_mark_at_ = length_;
    ended_ = true;
  }
  return length_ > 0;
}

bool DosTextReader::read_bounded(std::string& line, std::size_t max_chars) {
  line.clear();
  while (line.size() < max_chars) {
    if (position_ == length_ && !fill()) break;
    char c = buffer_[position_++];
    // A dropped CR does not count towards max_chars, and input holding nothing but CRs gives an
    // empty line and so false.
    if (c == '\r') continue;
    line.push_back(c);
    if (c == '\n') break;
  }
  return !line.empty();
}

bool DosTextReader::read_line(std::string& line) {
  line.clear();
  for (;;) {
    if (position_ == length_ && !fill()) break;
    const char* start = buffer_.get() + position_;
    std::size_t available = length_ - position_;
    // Copy the run of ordinary bytes at once; stop at LF or CR.
    std::size_t run = ordinary_run(start, available);
    line.append(start, run);
    position_ += run;
    if (run == available) continue;
    char c = buffer_[position_++];
    if (c == '\r') {
      // Most lines end CR LF: take the pair at once.
      if (position_ == length_ || buffer_[position_] != '\n') continue;
      ++position_;
    }
    line.push_back('\n');
    break;
  }
  return !line.empty();
}

bool DosTextReader::next_piece(std::string_view& piece,
                               std::size_t max_chars) {
  // The same bytes as read_line: every CR dropped, an LF ends the line.
  while (in_line_ && max_chars > 0) {
    if (position_ == length_ && !fill()) {
      end_line(LineEnd::kEndOfInput);
      break;
    }
    const char* start = buffer_.get() + position_;
    std::size_t available = std::min(length_ - position_, max_chars);
    std::size_t run = ordinary_run(start, available);
    if (run > 0) {
      position_ += run;
      // An ordinary byte right after a CR proves that CR was not part of a CR LF.
      stray_cr_ = stray_cr_ || after_cr_;
      after_cr_ = false;
      piece = std::string_view(start, run);
      return true;
    }
    ++position_;
    if (*start == '\r') {
      // Of two CRs in a row the earlier is stray; the later may still belong to a CR LF, as in
      // "a\r\r\n".
      stray_cr_ = stray_cr_ || after_cr_;
      after_cr_ = true;
      continue;
    }
    end_line(after_cr_ ? LineEnd::kCrLf : LineEnd::kLf);
    piece = std::string_view("\n", 1);
    return true;
  }
  return false;
}

void DosTextReader::end_line(LineEnd how) {
  // A CR still pending when the input ends has no LF to pair with, so it counts as stray.
  stray_cr_ = stray_cr_ || (after_cr_ && how == LineEnd::kEndOfInput);
  after_cr_ = false;
  line_end_ = how;
  in_line_ = false;
}

bool DosTextReader::read_line_head(std::string& head, std::size_t max_chars) {
  skip_line_rest();
  head.clear();
  in_line_ = true;
  after_cr_ = stray_cr_ = false;
  line_end_ = LineEnd::kEndOfInput;
  std::string_view piece;
  // Pieces are copied into head because a refill may overwrite the buffer. With max_chars 4,
  // "abcd\r\n" gives "abcd" and in_line_ stays true; the next chunk is the LF alone.
  while (head.size() < max_chars &&
         next_piece(piece, max_chars - head.size())) {
    head.append(piece);
  }
  return !head.empty();
}

bool DosTextReader::read_plain_line(std::string_view& text) {
  if (in_line_ || (position_ == length_ && !fill())) return false;
  const char* start = buffer_.get() + position_;
  const char* lf =
      static_cast<const char*>(std::memchr(start, '\n', length_ - position_));
  // The test for lf == start must come before lf[-1], which would otherwise look at a byte before
  // this line. A line cut by the buffer's end finds no LF and is left to the piece readers.
  if (lf == nullptr || lf == start || lf[-1] != '\r') return false;
  std::size_t size = static_cast<std::size_t>(lf - 1 - start);
  if (std::memchr(start, '\r', size) != nullptr) return false;
  text = std::string_view(start, size);
  // For "AB\r\n" size is 2 and the position moves on by 4, past the CR LF.
  position_ += size + 2;
  after_cr_ = stray_cr_ = false;
  line_end_ = LineEnd::kCrLf;
  return true;
}

bool DosTextReader::read_line_chunk(std::string_view& chunk) {
  return next_piece(chunk, kTextBufferSize);
}

void DosTextReader::skip_line_rest() {
  std::string_view chunk;
  while (read_line_chunk(chunk)) {
  }
}

bool DosTextReader::read_after_mark(std::string_view& piece) {
  if (end_mark_ < 0 || failed_) return false;
  if (!reading_after_mark_) {
    // What follows the mark in the buffer comes first; the text's own
    // bytes are done with.
    reading_after_mark_ = true;
    in_line_ = false;
    // Nothing is left for the line readers, and as ended_ stays true, fill() will not load bytes
    // from beyond the mark as text.
    position_ = length_;
    if (after_mark_at_ < filled_) {
      piece = std::string_view(buffer_.get() + after_mark_at_,
                               filled_ - after_mark_at_);
      after_mark_at_ = filled_;
      return true;
    }
  }
  long got = file_.read(buffer_.get(), kTextBufferSize);
  if (got <= 0) {
    if (got < 0) failed_ = true;
    return false;
  }
  // The buffer holds no text now, so held_bytes() finds none of it.
  buffer_start_ = next_read_at_;
  next_read_at_ += got;
  position_ = length_ = 0;
  filled_ = after_mark_at_ = 0;
  piece = std::string_view(buffer_.get(), static_cast<std::size_t>(got));
  return true;
}

bool DosTextReader::rewind() {
  in_line_ = false;
  after_cr_ = false;
  // Equal position_ and length_ make the next read call fill() instead of handing out old bytes.
  position_ = length_ = filled_ = after_mark_at_ = 0;
  buffer_start_ = next_read_at_ = 0;
  end_mark_ = -1;
  reading_after_mark_ = false;
  ended_ = false;
  failed_ = false;
  return file_.rewind();
}

bool DosTextReader::held_bytes(std::int64_t start, std::int64_t end,
                               std::string_view& bytes) const {
  // The upper limit is length_, not filled_, so bytes from a Ctrl-Z on are refused. With
  // buffer_start_ 65536, the range 65540 to 65550 gives 10 bytes from index 4.
  if (start < buffer_start_ || end < start ||
      end > buffer_start_ + static_cast<std::int64_t>(length_)) {
    return false;
  }
  bytes = std::string_view(buffer_.get() + (start - buffer_start_),
                           static_cast<std::size_t>(end - start));
  return true;
}

DosTextWriter::DosTextWriter(WritableFile& file) : file_(file) {
  buffer_.reserve(kTextBufferSize + 2);
}

void DosTextWriter::write(std::string_view text) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::size_t run = end == std::string_view::npos ? text.size() : end;
    buffer_.insert(buffer_.end(), text.begin(), text.begin() + run);
    if (run < text.size()) {
      buffer_.push_back('\r');
      buffer_.push_back('\n');
      // Counts the LF as consumed: "A\nB" stores A, CR, LF and leaves "B" for the next round.
      ++run;
    }
    text.remove_prefix(run);
    if (buffer_.size() >= kTextBufferSize) flush();
  }
}

void DosTextWriter::write_as_is(std::string_view bytes) {
  // Earlier bytes must go out first to keep the order. A block of kTextBufferSize or more then
  // finds the buffer empty and goes straight to the file.
  if (buffer_.size() + bytes.size() > kTextBufferSize) flush();
  if (bytes.size() >= kTextBufferSize) {
    if (ok_ && !file_.write(bytes.data(), bytes.size())) ok_ = false;
    return;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

bool DosTextWriter::flush() {
  if (!buffer_.empty()) {
    // After one failed write nothing more is sent, so no later bytes land behind a gap; the buffer
    // is still cleared, and ok_ stays false for good.
    if (ok_ && !file_.write(buffer_.data(), buffer_.size())) ok_ = false;
    buffer_.clear();
  }
  return ok_;
}

}  // namespace caps
