#include "tests/support/board_writers.h"

#include "tests/support/temp_dir.h"

namespace caps {

// Windows holds no open back for a lease: every change is made at once.
struct BoardWriters::Waiting {};

BoardWriters::BoardWriters() : waiting_(std::make_unique<Waiting>()) {}

BoardWriters::~BoardWriters() = default;

void BoardWriters::append(const std::string& path, const std::string& bytes) {
  append_file(path, bytes);
}

void BoardWriters::write(const std::string& path, const std::string& bytes) {
  write_file(path, bytes);
}

int BoardWriters::wait_for_all() { return 0; }

}  // namespace caps
