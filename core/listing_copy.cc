#include "core/listing_copy.h"

#include <string>
#include <string_view>

namespace caps {

namespace {

// The bytes the writer writes for text of the reader: an LF is CR LF.
std::int64_t written_size(std::string_view text) {
  std::int64_t size = static_cast<std::int64_t>(text.size());
  if (!text.empty() && text.back() == '\n') ++size;
  return size;
}

BodyCopy failure_of(CopyResult result) {
  return result == CopyResult::kWriteFailed ? BodyCopy::kWriteFailed
                                            : BodyCopy::kReadFailed;
}

// The stretch of kept lines that read as they are written, gathered until
// a line that does not belongs to it, and then written: from the reader's
// buffer while that holds it and it is short, else by a copy inside the
// system, which the writer's bytes must precede.
class VerbatimStretch {
 public:
  VerbatimStretch(FileSystem& fs, ReadableFile& from, WritableFile& to,
                  DosTextReader& reader, DosTextWriter& writer)
      : fs_(fs), from_(from), to_(to), reader_(reader), writer_(writer) {}

  // The line from `start` to `end` of the file reads as it is written.
  BodyCopy add(std::int64_t start, std::int64_t end) {
    if (open_ && end_ != start) {
      BodyCopy closed = close();
      if (closed != BodyCopy::kDone) return closed;
    }
    if (!open_) {
      open_ = true;
      start_ = start;
    }
    end_ = end;
    return end_ - start_ >= kVerbatimCopySize ? close() : BodyCopy::kDone;
  }

  // Writes the stretch gathered so far, if any.
  BodyCopy close() {
    if (!open_) return BodyCopy::kDone;
    open_ = false;
    std::string_view held;
    if (end_ - start_ < kVerbatimCopySize &&
        reader_.held_bytes(start_, end_, held)) {
      writer_.write_as_is(held);
      return writer_.ok() ? BodyCopy::kDone : BodyCopy::kWriteFailed;
    }
    if (!writer_.flush()) return BodyCopy::kWriteFailed;
    CopyResult copied = fs_.copy_range(from_, start_, end_ - start_, to_);
    return copied == CopyResult::kCopied ? BodyCopy::kDone
                                         : failure_of(copied);
  }

 private:
  FileSystem& fs_;
  ReadableFile& from_;
  WritableFile& to_;
  DosTextReader& reader_;
  DosTextWriter& writer_;
  bool open_ = false;
  std::int64_t start_ = 0;
  std::int64_t end_ = 0;
};

}  // namespace

BodyCopy copy_and_count(FileSystem& fs, ReadableFile& from,
                        DosTextReader& reader, WritableFile& to,
                        CopiedBody& body) {
  body = CopiedBody{};
  DosTextWriter writer(to);
  VerbatimStretch stretch(fs, from, to, reader, writer);
  std::string head;
  for (;;) {
    reader.skip_line_rest();
    std::int64_t start = reader.offset();
    std::string_view plain;
    if (reader.read_plain_line(plain)) {
      count_line(plain, body.stats);
      if (!is_copied_line(plain)) continue;
      BodyCopy added = stretch.add(start, reader.offset());
      if (added != BodyCopy::kDone) return added;
      body.bytes += reader.offset() - start;
      continue;
    }
    if (!reader.read_line_head(head, kLineHeadSize)) break;
    count_line(head, body.stats);
    if (!is_copied_line(head)) continue;
    if (!reader.line_continues() && reader.line_end() == LineEnd::kCrLf &&
        !reader.line_had_stray_cr()) {
      BodyCopy added = stretch.add(start, reader.offset());
      if (added != BodyCopy::kDone) return added;
      body.bytes += reader.offset() - start;
      continue;
    }
    // The writer's bytes come after the stretch before them.
    BodyCopy closed = stretch.close();
    if (closed != BodyCopy::kDone) return closed;
    writer.write(head);
    body.bytes += written_size(head);
    std::string_view chunk;
    while (writer.ok() && reader.read_line_chunk(chunk)) {
      writer.write(chunk);
      body.bytes += written_size(chunk);
    }
    if (!writer.ok()) return BodyCopy::kWriteFailed;
  }
  if (reader.failed()) return BodyCopy::kReadFailed;
  BodyCopy closed = stretch.close();
  if (closed != BodyCopy::kDone) return closed;
  return writer.flush() ? BodyCopy::kDone : BodyCopy::kWriteFailed;
}

}  // namespace caps
