# The Windows package, a zip: the programs, the README, the licence, the
# sample board, and the manual pages with their plain-text manuals
# LISTCAPS.DOC and DISCCAPS.DOC (manuals.cmake), since Windows has no manual
# reader. Included by packaging.cmake.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${caps_doc_dir})

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64")
