# The manuals of both programs: the manual pages, and the same pages as the
# plain-text manuals LISTCAPS.DOC and DISCCAPS.DOC that the usage screens
# point to, made at build time and installed beside the README. Included by
# packaging.cmake, where caps_doc_dir is set.
set(caps_manual_pages listcaps disccaps)

find_program(CAPS_GROFF groff)
if(CAPS_GROFF)
  if(WIN32)
    set(caps_line_end CRLF)
  else()
    set(caps_line_end LF)
  endif()
  set(caps_manual_texts)
  foreach(page ${caps_manual_pages})
    string(TOUPPER ${page} upper)
    set(text ${PROJECT_BINARY_DIR}/doc/${upper}.DOC)
    add_custom_command(
      OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
      COMMAND ${CMAKE_COMMAND} -DGROFF=${CAPS_GROFF}
              -DPAGE=${PROJECT_SOURCE_DIR}/${page}/${page}.1 -DTEXT=${text}
              -DLINE_END=${caps_line_end}
              -P ${CMAKE_CURRENT_LIST_DIR}/render-man-page.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${page}/${page}.1
              ${CMAKE_CURRENT_LIST_DIR}/render-man-page.cmake
      COMMENT "Rendering the ${page} manual page as ${upper}.DOC")
    list(APPEND caps_manual_texts ${text})
  endforeach()
  add_custom_target(manual_texts ALL DEPENDS ${caps_manual_texts})
  install(FILES ${caps_manual_texts} DESTINATION ${caps_doc_dir})
else()
  message(WARNING "groff not found: the install will lack LISTCAPS.DOC and "
                  "DISCCAPS.DOC (Debian: apt-get install groff-base)")
endif()

if(WIN32)
  # No manual reader there: the pages as they are, beside their texts.
  foreach(page ${caps_manual_pages})
    install(FILES ${PROJECT_SOURCE_DIR}/${page}/${page}.1
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  return()
endif()

# Debian keeps manual pages and changelogs compressed.
find_program(CAPS_GZIP gzip REQUIRED)
function(caps_gzipped source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
    COMMAND ${CMAKE_COMMAND} -DGZIP=${CAPS_GZIP} -DIN=${source}
            -DOUT=${output} -P ${PROJECT_SOURCE_DIR}/cmake/gzip-file.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/gzip-file.cmake
    COMMENT "Compressing ${source}")
endfunction()

set(caps_gzipped_files)
foreach(page ${caps_manual_pages})
  set(gzipped ${PROJECT_BINARY_DIR}/doc/${page}.1.gz)
  caps_gzipped(${PROJECT_SOURCE_DIR}/${page}/${page}.1 ${gzipped})
  install(FILES ${gzipped} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  list(APPEND caps_gzipped_files ${gzipped})
endforeach()
# The package's changelog, installed with Debian's other files by
# packaging.cmake.
set(caps_changelog ${PROJECT_BINARY_DIR}/doc/changelog.Debian.gz)
caps_gzipped(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${caps_changelog})
list(APPEND caps_gzipped_files ${caps_changelog})
add_custom_target(gzipped_manuals ALL DEPENDS ${caps_gzipped_files})
