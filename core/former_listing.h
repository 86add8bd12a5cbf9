#ifndef CORE_FORMER_LISTING_H_
#define CORE_FORMER_LISTING_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace caps {

// A 64-bit hash of bytes taken in order (FNV-1a). It tells whether the
// bytes a run read are still the beginning of a file, without keeping them.
class ByteHash {
 public:
  // The bytes go in eight at a time (a word), whatever the pieces they
  // come in: the same bytes in other pieces give the same hash.
  void add(const char* bytes, std::size_t size);
  std::uint64_t value() const;

 private:
  static constexpr unsigned kHashLanes = 4;
  void add_word(std::uint64_t word);

  // Word n goes into lane n % kHashLanes, so that the lanes' multiplies
  // need not wait for one another.
  std::uint64_t lanes_[kHashLanes] = {14695981039346656037ULL, 1, 2, 3};
  std::uint64_t words_ = 0;
  char partial_[8] = {};  // the bytes of an unfinished word
  unsigned partial_count_ = 0;
};

// The backup as the two passes of a rewrite read it: never past the bytes
// it held when it was opened, so that both passes read the very same
// bytes and whatever the board appends later is left for the carry. The
// first pass hashes what it reads; at the rewind the bytes it left unread
// (after a Ctrl-Z) are read and hashed too, so the hash is of all the
// bytes the span covers.
class ReadSpan : public ReadableFile {
 public:
  ReadSpan(std::unique_ptr<ReadableFile> file, std::int64_t size)
      : file_(std::move(file)), size_(size) {}

  long read(char* buffer, std::size_t size) override;
  bool rewind() override;
  bool identity(FileIdentity& out) override { return file_->identity(out); }

  std::int64_t size() const { return size_; }
  // The file under the span, for copies inside the system of stretches
  // that lie within it.
  ReadableFile& file() { return *file_; }
  // True once the first pass has read every byte of the span: the file was
  // not cut shorter under it.
  bool complete() const { return complete_; }
  std::uint64_t hash() const { return hash_.value(); }
  // Ends the first pass where it stopped, as a rewind does: the bytes it
  // left unread are read into the hash.
  void finish_first_pass();

 private:
  std::unique_ptr<ReadableFile> file_;
  std::int64_t size_;
  std::int64_t position_ = 0;
  bool first_pass_ = true;
  bool complete_ = false;
  ByteHash hash_;
};

// Reads the next `count` bytes of the file into the hash; false when the
// file ends or fails before.
bool hash_next_bytes(ReadableFile& file, std::int64_t count, ByteHash& hash);

// Copies the next `count` bytes of `from` to `to`, written only in whole
// lines so that no line of another appending writer can land inside one of
// them: the bytes after the last LF wait in `pending` for the rest of
// their line (a line longer than the copy buffer is written as it comes).
// `written` grows by the bytes written. False when a read or a write fails.
bool carry_lines(ReadableFile& from, std::int64_t count, WritableFile& to,
                 std::string& pending, std::int64_t& written);

}  // namespace caps

#endif  // CORE_FORMER_LISTING_H_
