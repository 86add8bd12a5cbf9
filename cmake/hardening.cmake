# The hardening Debian builds its packages with, for every build that could
# be packaged: checked string and memory functions, a guard on the stack of
# every function with a local array or a local whose address is taken, and
# the relocations made read-only once the program is loaded. Included by
# the top-level CMakeLists.txt.
#
# Left out where it has no place:
# - the sanitizer and fuzz builds, which find faults rather than ship: the
#   checked functions would stop at some faults before the sanitizers could
#   tell where they are;
# - systems whose programs are not ELF (the Windows build: mingw's linker
#   has no -z, and its fortified functions need a library of their own);
# - builds without optimisation, for which the C library warns that it
#   cannot fortify anything, a warning the build takes as an error.
option(CAPS_HARDEN "Build with Debian's hardening flags (ELF systems only)" ON)

if(NOT CAPS_HARDEN OR CAPS_SANITIZE OR CAPS_FUZZ
   OR NOT CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  return()
endif()

# Undefined first: a compiler that defines it already would otherwise warn
# that it is defined twice.
add_compile_options(
  "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
  -fstack-protector-strong)
add_link_options(LINKER:-z,relro LINKER:-z,now)
