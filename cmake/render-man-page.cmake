# Renders a manual page as plain UTF-8 text, for a system without a manual
# reader and for the pointers of the usage screens (LISTCAPS.DOC): CR LF
# line ends where LINE_END is CRLF, LF otherwise.
#   cmake -DGROFF=... -DPAGE=listcaps.1 -DTEXT=LISTCAPS.DOC -DLINE_END=CRLF
#         -P render-man-page.cmake
execute_process(
  COMMAND ${GROFF} -man -Tutf8 -P-c -P-b -P-o -P-u -rcaps_doc=1 ${PAGE}
  OUTPUT_VARIABLE text
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff could not render ${PAGE}")
endif()
if(LINE_END STREQUAL "CRLF")
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(WRITE ${TEXT} "${text}")
