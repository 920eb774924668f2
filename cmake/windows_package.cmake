# The Windows package: build-win/txttools-1.0-win64.zip with both programs,
# README.txt and the manual pages as text, all text with CR LF line ends.
#
#   cmake --build <windows build> --target package_windows
find_program(TXT_GROFF groff)
set(txt_zip_name txttools-${PROJECT_VERSION}-win64)
add_custom_target(package_windows
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DBUILD=${CMAKE_BINARY_DIR}
    -DNAME=${txt_zip_name} -DGROFF=${TXT_GROFF} -P ${CMAKE_SOURCE_DIR}/cmake/make_windows_zip.cmake
  DEPENDS findtxt swaptxt
  COMMENT "Packing ${txt_zip_name}.zip"
  VERBATIM)
