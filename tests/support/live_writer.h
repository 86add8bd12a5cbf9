#ifndef TESTS_SUPPORT_LIVE_WRITER_H_
#define TESTS_SUPPORT_LIVE_WRITER_H_

#include <string>
#include <sys/types.h>

namespace caps {

// How a board's program writes a line into a listing.
enum class WriterKind {
  kAppend,      // opens with O_APPEND, writes the line, closes
  kSeekToEnd,   // opens without O_APPEND, seeks to the end, writes, closes
  kTwoWrites,   // opens with O_APPEND, writes the line in two halves 100 us
                // apart, closes
  kKeepOpen,    // opens once with O_APPEND and keeps the file open
};

const char* writer_kind_name(WriterKind kind);

// A writer of the board in a process of its own: from start() until stop()
// it writes numbered lines (each different, with its number twice in it)
// into the file a path names, one every `interval_us`, as `kind` says; a
// kKeepOpen writer holds the file open and writes nothing.
class LiveWriter {
 public:
  LiveWriter() = default;
  ~LiveWriter();
  LiveWriter(const LiveWriter&) = delete;
  LiveWriter& operator=(const LiveWriter&) = delete;

  // False where the process could not be made. Returns once the writer has
  // the file open (kKeepOpen) or has written its first line.
  bool start(const std::string& path, WriterKind kind, long interval_us);
  // Stops it after the line it is writing; the count of lines written, -1
  // where it failed.
  long stop();

  // The line with that number.
  static std::string line(long number);

 private:
  pid_t pid_ = -1;
  int report_ = -1;  // the writer's count comes back through this pipe
};

// What the listing holds of a writer's lines 1..count: those missing,
// those found more than once, and lines of its form that are not one of
// its lines whole.
struct WriterLinesFound {
  long missing = 0;
  long repeated = 0;
  long garbled = 0;
  bool all_once() const { return missing == 0 && repeated == 0 && garbled == 0; }
};
WriterLinesFound find_writer_lines(const std::string& listing, long count);

// True where this process is granted a read lease on a new file in the
// current directory: some containers refuse leases even to root.
bool leases_granted_here();

}  // namespace caps

#endif  // TESTS_SUPPORT_LIVE_WRITER_H_
