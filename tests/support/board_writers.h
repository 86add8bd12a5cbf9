#ifndef TESTS_SUPPORT_BOARD_WRITERS_H_
#define TESTS_SUPPORT_BOARD_WRITERS_H_

#include <memory>
#include <string>

namespace caps {

// The board's writers as a test plays them while a run works on a
// listing: each change made as the board's own programs make it, through
// the file's name. Where the run holds a lease on the file the name
// names, the system holds such an open back until the run gives the lease
// back; the writer then waits on a thread of its own, so that the test
// (and the run it hooks) goes on. Destroying it waits for every writer.
class BoardWriters {
 public:
  BoardWriters();
  ~BoardWriters();
  BoardWriters(const BoardWriters&) = delete;
  BoardWriters& operator=(const BoardWriters&) = delete;

  // Opens the file for appending, writes the bytes and closes it.
  void append(const std::string& path, const std::string& bytes);
  // Writes the file over in place from its start, as an editor does.
  void write(const std::string& path, const std::string& bytes);
  // Waits until every writer is done; how many of them had to wait for a
  // lease.
  int wait_for_all();

 private:
  struct Waiting;
  std::unique_ptr<Waiting> waiting_;
};

}  // namespace caps

#endif  // TESTS_SUPPORT_BOARD_WRITERS_H_
