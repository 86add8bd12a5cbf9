#ifndef CORE_LISTING_COPY_H_
#define CORE_LISTING_COPY_H_

#include <cstdint>

#include "core/listing_lines.h"
#include "core/old_headers.h"
#include "platform/dos_text.h"
#include "platform/file_system.h"

namespace caps {

// Stretches of kept lines shorter than this that the reader's buffer still
// holds are written from it; longer ones, and those it no longer holds, are
// copied inside the system. A stretch is copied once it is this long, so
// that the copy and its writeback run while the rest is read.
constexpr std::int64_t kVerbatimCopySize = 1024 * 1024;

// What one pass over the backup wrote under the header.
struct CopiedBody {
  ListingStats stats;
  std::int64_t bytes = 0;  // written to the new listing
  // The end-of-file mark and what follows it were written after the lines.
  bool kept_after_mark = false;
};

enum class BodyCopy { kDone, kReadFailed, kWriteFailed };

// Reads the backup once from its start, counting its file lines, and writes
// the lines the rewrite keeps (all but old headers, OldHeaderFilter) to
// `to` from where it stands, then the end-of-file mark and what follows it
// where that holds text: each stretch of
// kept lines that already reads as the writer would write it (every CR
// right before an LF, every LF right after a CR, no Ctrl-Z, the last line
// ending CR LF) goes from `from` to `to` by copy_range, which the file
// system must take; every other kept line goes through a DOS text writer.
// The new listing gets the very bytes that writing every kept line through
// the writer would give. `reader` reads `from`, of which the first
// `file_size` bytes are the listing.
BodyCopy copy_and_count(FileSystem& fs, ReadableFile& from,
                        DosTextReader& reader, WritableFile& to,
                        std::int64_t file_size, CopiedBody& body);

// The second pass of the copy through the writer alone, from where the
// reader stands: every line but those of old headers, then, where
// `with_text_after_mark` (the first pass found text there), the
// end-of-file mark and every byte after it as they stand. The writer is
// not flushed.
BodyCopy copy_kept_lines(DosTextReader& reader, DosTextWriter& writer,
                         bool with_text_after_mark);

}  // namespace caps

#endif  // CORE_LISTING_COPY_H_
