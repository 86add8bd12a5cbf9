# Renders a manual page as plain UTF-8 text with CR LF line ends, for a
# system without a manual reader.
#   cmake -DGROFF=... -DPAGE=listcaps.1 -DTEXT=listcaps.txt -P render-man-page.cmake
execute_process(
  COMMAND ${GROFF} -man -Tutf8 -P-c -P-b -P-o -P-u ${PAGE}
  OUTPUT_VARIABLE text
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff could not render ${PAGE}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
