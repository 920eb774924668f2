# Installation: the programs, their manual pages, the licence and the changelog.
#
#   cmake --install <build> --prefix /usr/local        (DESTDIR is honoured)
#
# The Makefile's install and uninstall targets wrap this; debian/rules builds
# the Debian package with it.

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

# The licence, in Debian's machine-readable format, and the changelog: the
# files of the Debian source package, which debhelper installs itself there.
option(TXT_INSTALL_PACKAGE_DOCS "Install the copyright file and the changelog" ON)
if(TXT_INSTALL_PACKAGE_DOCS)
  set(txt_changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
  add_custom_command(OUTPUT ${txt_changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND ${TXT_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/debian/changelog > ${txt_changelog}
    DEPENDS ${CMAKE_SOURCE_DIR}/debian/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
  add_custom_target(package_docs ALL DEPENDS ${txt_changelog})
  install(FILES ${CMAKE_SOURCE_DIR}/debian/copyright ${txt_changelog}
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
