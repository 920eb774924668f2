# Installation and the Debian package.
#
#   cmake --install <build> --prefix /usr/local        (DESTDIR is honoured)
#   cpack -G DEB --config <build>/CPackConfig.cmake
#
# The Makefile's install, uninstall and package targets wrap these.

include(GNUInstallDirs)

install(TARGETS findtxt swaptxt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages go in compressed, as Debian's man-db expects them; gzip -n keeps
# the archive free of a time stamp so that two builds give the same bytes.
find_program(TXT_GZIP gzip REQUIRED)
set(txt_man_pages findtxt.1 swaptxt.1)
set(txt_man_outputs)
foreach(page IN LISTS txt_man_pages)
  set(source ${CMAKE_SOURCE_DIR}/man/${page})
  set(output ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${TXT_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing manual page ${page}"
    VERBATIM)
  list(APPEND txt_man_outputs ${output})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${txt_man_outputs})
install(FILES ${txt_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(TXT_PACKAGE_MAINTAINER "txttools maintainers <txttools@example.org>"
  CACHE STRING "Maintainer field of the Debian package")

# The licence, as Debian's machine-readable copyright file (its text made from
# LICENSE, each line indented and empty lines as " ."), and the changelog.
set(txt_doc ${CMAKE_BINARY_DIR}/doc)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE txt_licence)
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE txt_holder REGEX "^Copyright \\(c\\) ")
string(REGEX REPLACE "^Copyright \\(c\\) " "" txt_holder "${txt_holder}")
list(FILTER txt_licence EXCLUDE REGEX "^(MIT License|Copyright .*)$")
set(txt_copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: txttools

Files: *
Copyright: ${txt_holder}
License: Expat
")
set(txt_licence_started OFF)
foreach(line IN LISTS txt_licence)
  if(line STREQUAL "" AND NOT txt_licence_started)
    continue()
  endif()
  set(txt_licence_started ON)
  if(line STREQUAL "")
    set(line ".")
  endif()
  string(APPEND txt_copyright " ${line}\n")
endforeach()
file(WRITE ${txt_doc}/copyright "${txt_copyright}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/changelog.in ${txt_doc}/changelog @ONLY)
add_custom_command(OUTPUT ${txt_doc}/changelog.gz
  COMMAND ${TXT_GZIP} -9 -n -f -k ${txt_doc}/changelog
  DEPENDS ${txt_doc}/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${txt_doc}/changelog.gz)
install(FILES ${txt_doc}/copyright ${txt_doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: the same install rules under /usr.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME txttools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "DOS-style tools to search text files and replace strings in them")
# CPack puts the summary in front of this as the first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "findtxt searches text files for lines that match up to ten wildcard
patterns (with * and ?), combined by one of four match modes, and writes
every hit with its line number, optionally framed by lines of context. It
can pause after every screenful or after every hit and record the names of
the files with hits in a list.
.
swaptxt replaces a string (with the wildcard ?) in every file that its file
specifications match. Each file is first renamed to a .BAK backup and then
written anew with CR LF line ends and a final Ctrl-Z; every changed line is
shown before and after the change, and on request each change must be
confirmed.
.
Both tools take DOS-style options (/C, /I, ...) and file specifications with
drive letters, backslashes and 8.3 names, which they map onto the Linux file
system, and both write their reports with CR LF line ends.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TXT_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
