#ifndef PLATFORM_INTERRUPT_H_
#define PLATFORM_INTERRUPT_H_

#include <string>

namespace caps {

// Makes SIGINT, SIGTERM and SIGHUP end the program tidily: every file marked
// below is removed, the terminal is put back as the shell expects it (when
// the screen is being drawn there, see below), no final screen is written,
// and the program ends at once with the status 128 plus the signal's
// number. A signal that was ignored when the program started stays ignored,
// as under nohup. Call once, at the start of main, before anything is
// drawn.
void install_interrupt_cleanup();

// Tells the cleanup that the screen is being drawn on the terminal (or the
// console) of standard output, down to `lowest_row` (0 while nothing is
// drawn). An interrupt then puts the terminal back and leaves the cursor at
// column 1 below that row, so that the shell's prompt comes after the
// screen. Until the first call an interrupt writes nothing to the terminal:
// a run in line mode has sent it no escape sequence to undo.
void note_terminal_rows_drawn(int lowest_row);

// Marks a file the program is writing and that is worthless unless complete
// (a temporary, a backup copy under way) for removal on an interrupt.
// Marking a path that is marked already changes nothing. False when the
// path cannot be marked (longer than the room kept for it, or every place
// taken): an interrupt then leaves the file behind, as a kill would, and
// the next run's cleanup has it.
bool mark_for_interrupt_removal(const std::string& path);
// How many files can be marked at once: a walk has several rewrites in
// flight, each with its temporary and its backup copy marked, and
// delbak.bat its temporary.
constexpr int kMarkableFiles = 40;
// Takes the mark off once the file is complete, renamed or gone.
void unmark_for_interrupt_removal(const std::string& path);

// Keeps the interrupts waiting from before a file is created until it is
// marked, so that no interrupt ever finds it there unmarked (marking the
// name first would not do: a create that fails because the name is taken
// would then have another run's file removed). Holds nest; the last
// release lets a waiting interrupt in, and it then finds the file marked.
void hold_interrupts();
void release_interrupts();

// Removes every marked file and takes its mark off, as an interrupt would,
// for a run that must end at once otherwise (it ran out of memory).
void remove_marked_files();

}  // namespace caps

#endif  // PLATFORM_INTERRUPT_H_
