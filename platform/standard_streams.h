#ifndef PLATFORM_STANDARD_STREAMS_H_
#define PLATFORM_STANDARD_STREAMS_H_

namespace caps {

// Call first in main, before any file is opened. A standard stream the
// program was started without (`listcaps X >&- 2>&-`) is opened on the null
// device: otherwise the first file opened would take its place, and the
// messages or the final screen would go into a listing or delbak.bat. And
// a write to standard output or error that fails (a closed pipe, a full
// disk, a terminal gone) fails that write alone: it never ends the run,
// since the board's files matter more than the screen. False when a closed
// stream could not be opened on the null device; the run must not go on.
bool secure_standard_streams();

// From here on, standard output passes every byte as it is given (on
// Windows a LF would otherwise become CR LF), for output that is already
// in the form of a DOS text file. Call before anything is written there.
void keep_standard_output_bytes();

}  // namespace caps

#endif  // PLATFORM_STANDARD_STREAMS_H_
