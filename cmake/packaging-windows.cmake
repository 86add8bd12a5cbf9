# The Windows package, a zip: the programs, the README, the sample board
# and the manual pages as plain text, since Windows has no manual reader.
# Included by packaging.cmake.
find_program(CAPS_GROFF groff)
if(CAPS_GROFF)
  set(caps_manual_texts)
  foreach(page listcaps disccaps)
    set(text ${PROJECT_BINARY_DIR}/doc/${page}.txt)
    add_custom_command(
      OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -DGROFF=${CAPS_GROFF}
              -DPAGE=${PROJECT_SOURCE_DIR}/${page}/${page}.1 -DTEXT=${text}
              -P ${CMAKE_CURRENT_LIST_DIR}/render-man-page.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${page}/${page}.1
              ${CMAKE_CURRENT_LIST_DIR}/render-man-page.cmake
      COMMENT "Rendering the ${page} manual page as text")
    list(APPEND caps_manual_texts ${text})
  endforeach()
  add_custom_target(manual_texts ALL DEPENDS ${caps_manual_texts})
  install(FILES ${caps_manual_texts} DESTINATION ${caps_doc_dir})
else()
  message(WARNING "groff not found: the package will lack the manual pages "
                  "as text (Debian: apt-get install groff-base)")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64")
