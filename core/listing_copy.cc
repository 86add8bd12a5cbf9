/*
 * Copies the lines of a listing into a new file, leaving out those the header filter does not
 * keep. One route counts lines and bytes as it goes and copies unchanged stretches of the source
 * by their offsets; the other puts every kept line through the writer. In both, each line is
 * offered to the filter, then the lines the filter has released are written, and only then the
 * line itself, so the output keeps the order of the source. On the first route the writer's buffer
 * and the system copy fill the same file, so each must be emptied before the other adds to it.
 */
#include "core/listing_copy.h"

#include <string>
#include <string_view>

namespace caps {

namespace {

// The bytes the writer writes for text of the reader: an LF is CR LF.
std::int64_t written_size(std::string_view text) {
  std::int64_t size = static_cast<std::int64_t>(text.size());
  // Only the last byte is looked at, so an LF may stand nowhere else in the text: "ab" and LF are
  // 3 bytes here and 4 written.
  if (!text.empty() && text.back() == '\n') ++size;
  return size;
}

// Meant for a result already known not to be kCopied: whatever is not a write failure counts as a
// read failure.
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
    // A gap means that lines between were dropped or written another way. With 0 to 75 gathered, a
    // line starting at 75 extends the stretch, while one starting at 120 has 0 to 75 written
    // first.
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
    // Cleared before the writing, so that a later close() does not write the same bytes twice.
    open_ = false;
    std::string_view held;
    if (end_ - start_ < kVerbatimCopySize &&
        reader_.held_bytes(start_, end_, held)) {
      writer_.write_as_is(held);
      return writer_.ok() ? BodyCopy::kDone : BodyCopy::kWriteFailed;
    }
    // The system copy goes around the writer's buffer; without this flush, earlier lines still
    // held there would land after the stretch.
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

// Writes one kept line: from the file where its bytes are those written,
// else through the writer, after the stretch before it.
BodyCopy write_kept(VerbatimStretch& stretch, DosTextWriter& writer,
                    const OldHeaderFilter::Line& line, CopiedBody& body) {
  if (line.as_written) {
    body.bytes += line.end - line.start;
    return stretch.add(line.start, line.end);
  }
  BodyCopy closed = stretch.close();
  if (closed != BodyCopy::kDone) return closed;
  writer.write(line.text);
  body.bytes += static_cast<std::int64_t>(line.text.size());
  // A last line without a line end stays without one; otherwise the LF counts as the 2 bytes of CR
  // LF.
  if (line.ended) {
    writer.write("\n");
    body.bytes += written_size("\n");
  }
  return writer.ok() ? BodyCopy::kDone : BodyCopy::kWriteFailed;
}

// Writes the lines the filter held back and has now decided to keep. They stand before the line
// just offered, so this must run before that line is written.
BodyCopy write_released(VerbatimStretch& stretch, DosTextWriter& writer,
                        OldHeaderFilter& filter, CopiedBody& body) {
  for (const OldHeaderFilter::Line& line : filter.released()) {
    BodyCopy written = write_kept(stretch, writer, line, body);
    if (written != BodyCopy::kDone) return written;
  }
  filter.released().clear();
  return BodyCopy::kDone;
}

// The end-of-file mark and every byte after it, where any of them is text:
// a DOS reader still stops at the mark, and nothing the board wrote is lost.
BodyCopy copy_after_mark(VerbatimStretch& stretch, DosTextReader& reader,
                         std::int64_t file_size, CopiedBody& body) {
  if (reader.end_mark() < 0) return BodyCopy::kDone;
  const std::int64_t mark = reader.end_mark();
  bool failed = false;
  if (!text_after_mark(reader, failed)) {
    return failed ? BodyCopy::kReadFailed : BodyCopy::kDone;
  }
  BodyCopy closed = stretch.close();
  if (closed != BodyCopy::kDone) return closed;
  body.kept_after_mark = true;
  body.bytes += file_size - mark;
  BodyCopy added = stretch.add(mark, file_size);
  return added == BodyCopy::kDone ? stretch.close() : added;
}

}  // namespace

// Fills `body` anew: its stats take in every line read, dropped ones too, while its bytes count
// only what goes to the new file. Bytes are counted when a line joins the stretch, which may be
// before they are written, so the total holds only where kDone is returned.
BodyCopy copy_and_count(FileSystem& fs, ReadableFile& from,
                        DosTextReader& reader, WritableFile& to,
                        std::int64_t file_size, CopiedBody& body) {
  body = CopiedBody{};
  DosTextWriter writer(to);
  VerbatimStretch stretch(fs, from, to, reader, writer);
  OldHeaderFilter filter;
  std::string head;
  for (;;) {
    // A long line that was not kept may have been read only as far as its head; its rest must be
    // passed before the offset can be taken as the start of a line.
    reader.skip_line_rest();
    std::int64_t start = reader.offset();
    std::string_view plain;
    OldHeaderFilter::Verdict verdict;
    if (reader.read_plain_line(plain)) {
      count_line(plain, body.stats);
      verdict =
          filter.offer(plain, true, false, start, reader.offset(), true);
      BodyCopy released = write_released(stretch, writer, filter, body);
      if (released != BodyCopy::kDone) return released;
      // Such a line is not written here; if the filter was only holding it, it comes back later
      // through released().
      if (verdict != OldHeaderFilter::Verdict::kKeep) continue;
      BodyCopy added = stretch.add(start, reader.offset());
      if (added != BodyCopy::kDone) return added;
      body.bytes += reader.offset() - start;
      continue;
    }
    if (!reader.read_line_head(head, kLineHeadSize)) break;
    count_line(head, body.stats);
    // A line may be copied by offset only if the writer would produce the same bytes. "abc" ended
    // by a lone LF takes 4 bytes in the source and 5 in the copy, so it must go through the
    // writer.
    const bool as_written = !reader.line_continues() &&
                            reader.line_end() == LineEnd::kCrLf &&
                            !reader.line_had_stray_cr();
    bool ended = false;
    const std::string_view text = text_of(head, ended);
    verdict = filter.offer(text, ended, reader.line_continues(), start,
                           reader.offset(), as_written);
    BodyCopy released = write_released(stretch, writer, filter, body);
    if (released != BodyCopy::kDone) return released;
    if (verdict != OldHeaderFilter::Verdict::kKeep) continue;
    if (as_written) {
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
  // The loop ends alike at the end of the text and at a failed read; only this tells them apart.
  if (reader.failed()) return BodyCopy::kReadFailed;
  // No more lines can complete a header, so the filter settles those it still holds; they must be
  // written before anything that follows the mark.
  filter.finish();
  BodyCopy released = write_released(stretch, writer, filter, body);
  if (released != BodyCopy::kDone) return released;
  BodyCopy after = copy_after_mark(stretch, reader, file_size, body);
  if (after != BodyCopy::kDone) return after;
  BodyCopy closed = stretch.close();
  if (closed != BodyCopy::kDone) return closed;
  return writer.flush() ? BodyCopy::kDone : BodyCopy::kWriteFailed;
}

// Takes the same decisions as copy_and_count but uses no offsets and counts nothing. The writer is
// not flushed here, so kDone says only that no write has failed so far.
BodyCopy copy_kept_lines(DosTextReader& reader, DosTextWriter& writer,
                         bool with_text_after_mark) {
  OldHeaderFilter filter;
  auto write_released = [&filter, &writer] {
    for (const OldHeaderFilter::Line& line : filter.released()) {
      writer.write(line.text);
      if (line.ended) writer.write("\n");
    }
    filter.released().clear();
    return writer.ok();
  };
  auto failure = [&reader] {
    // Where both sides have failed, the read failure is the one reported.
    return reader.failed() ? BodyCopy::kReadFailed : BodyCopy::kWriteFailed;
  };
  std::string head;
  for (;;) {
    std::string_view plain;
    if (reader.read_plain_line(plain)) {
      OldHeaderFilter::Verdict verdict =
          filter.offer(plain, true, false, 0, 0, true);
      if (!write_released()) return failure();
      if (verdict != OldHeaderFilter::Verdict::kKeep) continue;
      writer.write(plain);
      writer.write("\n");
      if (!writer.ok()) return failure();
      continue;
    }
    if (!reader.read_line_head(head, kLineHeadSize)) break;
    bool ended = false;
    const std::string_view text = text_of(head, ended);
    OldHeaderFilter::Verdict verdict =
        filter.offer(text, ended, reader.line_continues(), 0, 0, false);
    if (!write_released()) return failure();
    if (verdict != OldHeaderFilter::Verdict::kKeep) continue;
    writer.write(head);
    std::string_view chunk;
    while (writer.ok() && reader.read_line_chunk(chunk)) writer.write(chunk);
    if (!writer.ok()) return failure();
  }
  if (reader.failed()) return BodyCopy::kReadFailed;
  filter.finish();
  if (!write_released()) return failure();
  if (!with_text_after_mark) return BodyCopy::kDone;
  std::string_view piece;
  while (writer.ok() && reader.read_after_mark(piece)) {
    // Written as is, since the bytes after the mark must not have their LFs turned into CR LF.
    writer.write_as_is(piece);
  }
  if (reader.failed()) return BodyCopy::kReadFailed;
  return writer.ok() ? BodyCopy::kDone : BodyCopy::kWriteFailed;
}

}  // namespace caps
