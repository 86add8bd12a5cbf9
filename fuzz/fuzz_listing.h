#ifndef FUZZ_FUZZ_LISTING_H_
#define FUZZ_FUZZ_LISTING_H_

#include <string>

#include "fuzz/fuzz_board.h"

namespace caps {

// A listing built from the input, piece by piece, each piece picked by a
// byte: bytes as they stand, file lines, continuation lines, empty lines,
// lines beginning with a byte from 0x80 or with a frame byte, Ctrl-B lines,
// old headers of any style in either program's form with the input's texts
// in their fields, parts of headers and headers with a byte changed or
// taken out, and an end-of-file mark followed by text or by more marks and
// line ends. Random bytes seldom make a whole header; these pieces make
// one often, anywhere in the listing.
std::string built_listing(InputBytes& in);

}  // namespace caps

#endif  // FUZZ_FUZZ_LISTING_H_
