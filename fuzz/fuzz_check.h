#ifndef FUZZ_FUZZ_CHECK_H_
#define FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

// A property of the code under test that an input broke: the fuzzer keeps
// the input as a crash.
#define CAPS_FUZZ_CHECK(condition)                                     \
  do {                                                                 \
    if (!(condition)) {                                                \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__,   \
                   __LINE__, #condition);                              \
      std::abort();                                                    \
    }                                                                  \
  } while (0)

#endif  // FUZZ_FUZZ_CHECK_H_
