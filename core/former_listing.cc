/*
 * Hashes a stretch of a file while it is being read and copies a stretch of a file onward in whole
 * lines. ReadSpan feeds ByteHash during its first pass only, and finish_first_pass hashes whatever
 * that pass left unread, so the hash covers the full span even if the reader stopped early.
 * hash_next_bytes and carry_lines both work in chunks of at most kCarryBufferSize.
 */
#include "core/former_listing.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace caps {

namespace {

constexpr std::size_t kCarryBufferSize = 64 * 1024;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;
constexpr unsigned kWordBytes = 8;

// Compared as 64-bit values before narrowing, so a count too large for size_t is not cut off.
std::size_t chunk_of(std::int64_t left) {
  return static_cast<std::size_t>(
      std::min<std::int64_t>(left, static_cast<std::int64_t>(kCarryBufferSize)));
}

}  // namespace

void ByteHash::add_word(std::uint64_t word) {
  std::uint64_t& lane = lanes_[words_++ % kHashLanes];
  lane = (lane ^ word) * kFnvPrime;
  lane ^= lane >> 32;
}

void ByteHash::add(const char* bytes, std::size_t size) {
  // Byte by byte only to finish a word, and words into lanes of their
  // own, four at a time: several times faster than a byte at a time over
  // a listing of many megabytes. Every word is made of its bytes the same
  // way, whatever the pieces they came in.
  const char* end = bytes + size;
  // Completes a word left over from the previous call. Pieces of 3 and 13 bytes give the same two
  // words as 16 bytes at once.
  while (bytes != end && partial_count_ > 0) {
    partial_[partial_count_++] = *bytes++;
    if (partial_count_ < kWordBytes) continue;
    std::uint64_t word;
    std::memcpy(&word, partial_, kWordBytes);
    add_word(word);
    partial_count_ = 0;
  }
  constexpr std::ptrdiff_t kRound = kWordBytes * kHashLanes;
  // The fast rounds put word i into lane i, which agrees with add_word only when the next word
  // belongs to lane 0. Otherwise the loop below takes all the words.
  if (words_ % kHashLanes == 0) {
    for (; end - bytes >= kRound; bytes += kRound) {
      for (unsigned i = 0; i < kHashLanes; ++i) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i * kWordBytes, kWordBytes);
        lanes_[i] = (lanes_[i] ^ word) * kFnvPrime;
        lanes_[i] ^= lanes_[i] >> 32;
      }
      words_ += kHashLanes;
    }
  }
  for (; end - bytes >= static_cast<std::ptrdiff_t>(kWordBytes);
       bytes += kWordBytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, kWordBytes);
    add_word(word);
  }
  while (bytes != end) partial_[partial_count_++] = *bytes++;
}

std::uint64_t ByteHash::value() const {
  // The lanes, the unfinished word and how many bytes went in, together.
  std::uint64_t value = 14695981039346656037ULL;
  auto mix = [&value](std::uint64_t word) {
    value = (value ^ word) * kFnvPrime;
    value ^= value >> 32;
  };
  for (std::uint64_t lane : lanes_) mix(lane);
  std::uint64_t rest = 0;
  std::memcpy(&rest, partial_, partial_count_);
  mix(rest);
  // The byte count tells apart inputs whose zero-padded last words are equal, such as "a" and "a"
  // followed by a NUL.
  mix(words_ * kWordBytes + partial_count_);
  return value;
}

long ReadSpan::read(char* buffer, std::size_t size) {
  std::int64_t left = size_ - position_;
  if (left <= 0) return 0;
  std::size_t wanted = static_cast<std::size_t>(
      std::min<std::int64_t>(left, static_cast<std::int64_t>(size)));
  long got = file_->read(buffer, wanted);
  if (got <= 0) return got;
  if (first_pass_) hash_.add(buffer, static_cast<std::size_t>(got));
  position_ += got;
  return got;
}

void ReadSpan::finish_first_pass() {
  if (!first_pass_) return;
  first_pass_ = false;
  // This moves the file but not position_, so the span must be rewound before it is read again.
  complete_ = hash_next_bytes(*file_, size_ - position_, hash_);
}

bool ReadSpan::rewind() {
  // Must come before position_ is reset, since the unread remainder is worked out from it.
  finish_first_pass();
  position_ = 0;
  return file_->rewind();
}

bool hash_next_bytes(ReadableFile& file, std::int64_t count, ByteHash& hash) {
  std::unique_ptr<char[]> buffer(new char[chunk_of(count)]);
  while (count > 0) {
    long got = file.read(buffer.get(), chunk_of(count));
    if (got <= 0) return false;
    hash.add(buffer.get(), static_cast<std::size_t>(got));
    count -= got;
  }
  return true;
}

bool carry_lines(ReadableFile& from, std::int64_t count, WritableFile& to,
                 std::string& pending, std::int64_t& written) {
  std::unique_ptr<char[]> buffer(new char[kCarryBufferSize]);
  while (count > 0) {
    long got = from.read(buffer.get(), chunk_of(count));
    if (got <= 0) return false;
    count -= got;
    pending.append(buffer.get(), static_cast<std::size_t>(got));
    // With "ab\ncd" pending, "ab\n" is written and "cd" waits for the next chunk. What is still
    // unfinished at the end stays in pending for the caller.
    std::size_t line_end = pending.rfind('\n');
    std::size_t whole = line_end == std::string::npos ? 0 : line_end + 1;
    // A line that reaches the buffer size without an end is written in pieces, which keeps pending
    // from growing with it.
    if (whole == 0 && pending.size() >= kCarryBufferSize) whole = pending.size();
    if (whole == 0) continue;
    if (!to.write(pending.data(), whole)) return false;
    written += static_cast<std::int64_t>(whole);
    pending.erase(0, whole);
  }
  return true;
}

}  // namespace caps
