# Renders a manual page as plain ASCII text, for a system without a manual
# reader and for the pointers of the usage screens (LISTCAPS.DOC): CR LF
# line ends where LINE_END is CRLF, LF otherwise.
#   cmake -DGROFF=... -DPAGE=listcaps.1 -DTEXT=LISTCAPS.DOC -DLINE_END=CRLF
#         -P render-man-page.cmake
#
# The text must read the same under `type` in code page 437 as in any
# editor, so it holds tabs, line ends and printable ASCII only: groff's
# ASCII device gives plain quotes and hyphens, no word is hyphenated (HY=0)
# and no line is broken after a hyphen (plain-text-manual.roff), and no
# overstriking or escape sequences are written. A character that device
# cannot draw would silently vanish from the text, so any warning of
# groff's fails the rendering, and so does any other byte in what is
# written.
file(REMOVE ${TEXT})
execute_process(
  COMMAND ${GROFF} -man -Tascii -rHY=0 -P-c -P-b -P-o -P-u -rcaps_doc=1
          ${CMAKE_CURRENT_LIST_DIR}/plain-text-manual.roff ${PAGE}
  OUTPUT_VARIABLE text
  ERROR_VARIABLE warnings
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff could not render ${PAGE}:\n${warnings}")
endif()
if(NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff could not render all of ${PAGE} as plain "
                      "text:\n${warnings}")
endif()
if(LINE_END STREQUAL "CRLF")
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(WRITE ${TEXT} "${text}")

# The bytes as written, read back, one hex pair each between spaces.
file(READ ${TEXT} hex HEX)
string(REGEX REPLACE "(..)" " \\1" pairs "${hex}")
string(REGEX MATCH " (0[0-8bcef]|1.|7f|[89a-f].)" bad " ${pairs} ")
if(bad)
  string(FIND "${pairs} " "${bad} " at)
  string(SUBSTRING "${pairs}" 0 ${at} before)
  string(REGEX MATCHALL " 0a" line_ends "${before}")
  list(LENGTH line_ends line)
  math(EXPR line "${line} + 1")
  string(STRIP "${bad}" byte)
  file(REMOVE ${TEXT})
  message(FATAL_ERROR "${TEXT}, line ${line}: byte 0x${byte} is not plain "
                      "ASCII (rendered from ${PAGE})")
endif()
