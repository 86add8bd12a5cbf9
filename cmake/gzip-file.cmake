# Compresses one file as Debian wants its manual pages and changelogs: gzip
# at its best, without the name and time stamp, so that the same source
# gives the same bytes.
#   cmake -DGZIP=... -DIN=listcaps.1 -DOUT=listcaps.1.gz -P gzip-file.cmake
execute_process(
  COMMAND ${GZIP} -9 -n -c ${IN}
  OUTPUT_FILE ${OUT}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${IN}")
endif()
