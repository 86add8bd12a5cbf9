#include "platform/out_of_memory.h"

#include <cstdio>
#include <new>

#include "platform/interrupt.h"

namespace caps {

int run_unless_out_of_memory(const char* program_name,
                             const std::function<int()>& entry) {
  try {
    return entry();
  } catch (const std::bad_alloc&) {
    remove_marked_files();
    // No allocation here: there may be none to be had.
    std::fputs(program_name, stderr);
    std::fputs(": out of memory; the run stopped, its unfinished files "
               "removed\n",
               stderr);
    std::fflush(stderr);
    return kExitOutOfMemory;
  }
}

}  // namespace caps
