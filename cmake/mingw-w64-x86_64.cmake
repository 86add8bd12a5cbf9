# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (package
# g++-mingw-w64-x86-64). The programs are linked statically, so that the
# .exe files need no DLL beside them, and test programs run under Wine
# (packages wine and wine64), with a Wine prefix of the build tree's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(caps_mingw x86_64-w64-mingw32)
# The POSIX thread model of the compiler gives the whole C++ library
# (std::thread and std::mutex included); its thread library is linked in
# statically like the rest.
find_program(CMAKE_CXX_COMPILER NAMES ${caps_mingw}-g++-posix ${caps_mingw}-g++
             REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${caps_mingw}-gcc-posix ${caps_mingw}-gcc
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${caps_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${caps_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${CMAKE_CURRENT_LIST_DIR}/wine-run;${CMAKE_BINARY_DIR}/wine-prefix")
endif()
