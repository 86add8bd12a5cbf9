// The board's side of bench/live-appenders.sh: appends numbered file lines
// to a listing while the runs rewrite it, then checks what the listing
// kept of them.
//   appender open-close LISTING INTERVAL_US SECONDS TAG
//       every INTERVAL_US opens the listing for appending, writes one line
//       and closes it, as a board program that logs an upload does
//   appender keep-open LISTING INTERVAL_US SECONDS TAG
//       opens the listing once and writes a line every INTERVAL_US
//   appender check LISTING TAG COUNT
//       counts the lines 1..COUNT of that tag that are missing from the
//       listing, those found more than once, and lines of ours that are not
//       the very line written (garbled)
// Both writers print the number of lines they wrote.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kUsage = 2;

// Twelve columns of name ("A0000001.ZIP"), a size field in columns 13 to
// 21, a date and a description that repeats the number.
std::string line_of(char tag, long number) {
  char line[96];
  std::snprintf(line, sizeof line,
                "%c%07ld.ZIP        1 01-01-99  appended line %07ld\r\n", tag,
                number, number);
  return line;
}

double now_seconds() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

void pause_us(long us) {
  struct timespec pause = {us / 1000000, (us % 1000000) * 1000};
  nanosleep(&pause, nullptr);
}

bool write_whole(int fd, const std::string& line) {
  return write(fd, line.data(), line.size()) ==
         static_cast<ssize_t>(line.size());
}

int append_lines(bool keep_open, const char* listing, long interval_us,
                 double seconds, char tag) {
  const double end = now_seconds() + seconds;
  long written = 0;
  int kept = keep_open ? open(listing, O_WRONLY | O_APPEND) : -1;
  if (keep_open && kept < 0) return 1;
  while (now_seconds() < end) {
    const std::string line = line_of(tag, written + 1);
    if (keep_open) {
      if (!write_whole(kept, line)) return 1;
    } else {
      int fd = open(listing, O_WRONLY | O_APPEND);
      if (fd < 0) continue;  // between a run's names: try again at once
      bool whole = write_whole(fd, line);
      close(fd);
      if (!whole) return 1;
    }
    ++written;
    pause_us(interval_us);
  }
  if (keep_open) close(kept);
  std::printf("%ld\n", written);
  return 0;
}

int check_lines(const char* listing, char tag, long count) {
  std::ifstream in(listing, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  std::vector<int> seen(static_cast<std::size_t>(count) + 1, 0);
  long garbled = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(start, end - start);
    start = end;
    // A line of ours, whole or not: it holds our words, or begins with
    // the tag and a digit.
    bool ours = line.find(" appended line ") != std::string::npos ||
                (line.size() > 1 && line[0] == tag && line[1] >= '0' &&
                 line[1] <= '9');
    if (!ours) continue;
    long number = std::strtol(line.c_str() + 1, nullptr, 10);
    if (number < 1 || number > count || line != line_of(tag, number)) {
      ++garbled;
      continue;
    }
    ++seen[static_cast<std::size_t>(number)];
  }
  long missing = 0;
  long duplicated = 0;
  for (long n = 1; n <= count; ++n) {
    if (seen[static_cast<std::size_t>(n)] == 0) ++missing;
    if (seen[static_cast<std::size_t>(n)] > 1) ++duplicated;
  }
  std::printf("%ld %ld %ld\n", missing, duplicated, garbled);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6) {
    const std::string mode = argv[1];
    if (mode != "open-close" && mode != "keep-open") return kUsage;
    return append_lines(mode == "keep-open", argv[2], std::atol(argv[3]),
                        std::atof(argv[4]), argv[5][0]);
  }
  if (argc == 5 && std::string(argv[1]) == "check") {
    return check_lines(argv[2], argv[3][0], std::atol(argv[4]));
  }
  std::fprintf(stderr,
               "usage: appender open-close|keep-open LISTING INTERVAL_US "
               "SECONDS TAG | check LISTING TAG COUNT\n");
  return kUsage;
}
