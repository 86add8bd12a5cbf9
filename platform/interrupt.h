#ifndef PLATFORM_INTERRUPT_H_
#define PLATFORM_INTERRUPT_H_

#include <string>

namespace caps {

// Makes SIGINT, SIGTERM and SIGHUP end the program tidily: every file marked
// below is removed, the terminal is put back as the shell expects it (when
// standard output was a terminal at this call), no final screen is written,
// and the program ends at once with the status 128 plus the signal's
// number. A signal that was ignored when the program started stays ignored,
// as under nohup. Call once, at the start of main, before anything is
// drawn.
void install_interrupt_cleanup();

// Marks a file the program is writing and that is worthless unless complete
// (a temporary, a backup copy under way) for removal on an interrupt.
// Marking a path that is marked already changes nothing. False when the
// path cannot be marked (longer than the room kept for it, or every place
// taken): an interrupt then leaves the file behind, as a kill would, and
// the next run's cleanup has it.
bool mark_for_interrupt_removal(const std::string& path);
// Takes the mark off once the file is complete, renamed or gone.
void unmark_for_interrupt_removal(const std::string& path);

}  // namespace caps

#endif  // PLATFORM_INTERRUPT_H_
