#include "platform/dos_text.h"

#include <cstring>

namespace caps {

namespace {

// The length of the run of bytes before the first LF or CR. Two memchr
// calls are several times faster than a loop over the bytes, and this is
// where a rewrite spends most of its processor time.
std::size_t ordinary_run(const char* start, std::size_t available) {
  std::size_t run = available;
  for (char stop : {'\n', '\r'}) {
    const void* found = std::memchr(start, stop, run);
    if (found != nullptr) run = static_cast<const char*>(found) - start;
  }
  return run;
}

}  // namespace

DosTextReader::DosTextReader(ReadableFile& file)
    : file_(file), buffer_(kTextBufferSize) {}

bool DosTextReader::fill() {
  if (ended_) return false;
  long got = file_.read(buffer_.data(), buffer_.size());
  if (got <= 0) {
    if (got < 0) failed_ = true;
    ended_ = true;
    return false;
  }
  length_ = static_cast<std::size_t>(got);
  position_ = 0;
  // The bytes before a Ctrl-Z are the last of the input, so the readers
  // below never meet one.
  const void* ctrl_z = std::memchr(buffer_.data(), kCtrlZ, length_);
  if (ctrl_z != nullptr) {
    length_ = static_cast<const char*>(ctrl_z) - buffer_.data();
    ended_ = true;
  }
  return length_ > 0;
}

bool DosTextReader::read_bounded(std::string& line, std::size_t max_chars) {
  line.clear();
  while (line.size() < max_chars) {
    if (position_ == length_ && !fill()) break;
    char c = buffer_[position_++];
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
    const char* start = buffer_.data() + position_;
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

bool DosTextReader::rewind() {
  position_ = length_ = 0;
  ended_ = false;
  failed_ = false;
  return file_.rewind();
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
      ++run;
    }
    text.remove_prefix(run);
    if (buffer_.size() >= kTextBufferSize) flush();
  }
}

bool DosTextWriter::flush() {
  if (!buffer_.empty()) {
    if (ok_ && !file_.write(buffer_.data(), buffer_.size())) ok_ = false;
    buffer_.clear();
  }
  return ok_;
}

}  // namespace caps
