#ifndef PLATFORM_OUT_OF_MEMORY_H_
#define PLATFORM_OUT_OF_MEMORY_H_

#include <functional>

namespace caps {

// The status of a run that ran out of memory.
constexpr int kExitOutOfMemory = 1;

// Runs a program's entry. Should an allocation fail anyway (memory is
// bounded by the program, not by the board's files, so only a machine
// short of memory sees this), the run ends at once: every file marked for
// removal on an interrupt (a temporary, an unfinished backup copy) is
// removed, standard error says so, and the status is kExitOutOfMemory. No
// listing was replaced by then, since a listing is only ever replaced
// whole.
int run_unless_out_of_memory(const char* program_name,
                             const std::function<int()>& entry);

}  // namespace caps

#endif  // PLATFORM_OUT_OF_MEMORY_H_
