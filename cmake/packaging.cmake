# What `cmake --install` puts in place besides the programs (installed by
# listcaps/ and disccaps/), and the packages CPack makes of it: a Debian
# package on Linux, as Debian's own tools expect one (lintian in CI).
include(GNUInstallDirs)

set(caps_doc_dir ${CMAKE_INSTALL_DOCDIR})
install(FILES README.md DESTINATION ${caps_doc_dir})
include(${CMAKE_CURRENT_LIST_DIR}/manuals.cmake)
# The sample boards, without anything a run of the examples left there, and
# the crontab line and systemd units of a nightly run.
install(DIRECTORY examples/board examples/cdrom examples/dosboard examples/cron
        DESTINATION ${caps_doc_dir}/examples
        PATTERN ".keep" EXCLUDE)
# The helper that makes a sample board's binary area definition file from
# its readable description, so that the DOS sample board, which is
# installed as its description, can be run from an installed package. A
# board's own area definition file is written by the board, so on Linux the
# helper stays off the PATH, where its plain name would claim a command for
# every system that installs the package; the Windows zip puts nothing on a
# PATH, and has it beside the programs.
if(WIN32)
  set(caps_helper_dir ${CMAKE_INSTALL_BINDIR})
else()
  set(caps_helper_dir ${CMAKE_INSTALL_LIBEXECDIR}/listcaps)
endif()
install(TARGETS make_area_file RUNTIME DESTINATION ${caps_helper_dir})
# The sample board's area definition file is binary; it is made from its
# readable description when the programs are built.
set(caps_sample_areas ${PROJECT_BINARY_DIR}/examples/board/areas.dat)
add_custom_command(
  OUTPUT ${caps_sample_areas}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/examples/board
  COMMAND make_area_file ${PROJECT_SOURCE_DIR}/examples/board/areas.txt
          ${caps_sample_areas}
  DEPENDS make_area_file ${PROJECT_SOURCE_DIR}/examples/board/areas.txt
  COMMENT "Making the sample board's area definition file")
add_custom_target(sample_board ALL DEPENDS ${caps_sample_areas})
install(FILES ${caps_sample_areas} DESTINATION ${caps_doc_dir}/examples/board)

set(CPACK_PACKAGE_NAME listcaps)
set(CPACK_PACKAGE_VENDOR "The LISTCAPS Project")
set(CPACK_PACKAGE_CONTACT
    "The LISTCAPS Project <listcaps@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "header updaters for the file listings of a bulletin board")
# The long description as Debian shows it: lines of at most 79 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "listcaps puts a boxed header on top of the listing of every file area of\n\
a bulletin board system, keeping the former listing as a backup; disccaps\n\
does the same for the listings of the board's CD-ROM areas. Both read and\n\
write the board's files byte for byte in code page 437 with DOS line ends,\n\
draw the classic 80x25 text screen, and keep every line the board wrote\n\
under the new header, whatever fails or stops the run: only old headers go.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}")
if(NOT WIN32)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The Debian revision of the package; its changelog is changelog.Debian.gz.
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  # Depends as dpkg-shlibdeps finds them in the programs.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # Debian's copyright file, changelog and lintian overrides describe the
  # Debian package, whose tree is laid out under /usr: they are installed
  # into a prefix that ends in /usr (the package's, the tree CPack makes the
  # package of, or a copy of that tree), and into no other, where they
  # would describe a package that is not there.
  install(CODE "
    if(CMAKE_INSTALL_PREFIX MATCHES \"/usr/*$\")
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${caps_doc_dir}\"
           TYPE FILE FILES \"${caps_changelog}\"
                           \"${PROJECT_SOURCE_DIR}/cmake/debian/copyright\")
      file(INSTALL DESTINATION
             \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/lintian/overrides\"
           TYPE FILE RENAME ${CPACK_PACKAGE_NAME}
           FILES \"${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides\")
    else()
      message(STATUS \"Not installing Debian's copyright file, changelog and \"
                     \"lintian overrides: the prefix \${CMAKE_INSTALL_PREFIX} \"
                     \"is not a /usr tree\")
    endif()")
else()
  include(${CMAKE_CURRENT_LIST_DIR}/packaging-windows.cmake)
endif()
include(CPack)
