# The Windows package: build-win/txttools-1.0-win64.zip with both programs,
# stripped, README.txt and LICENSE.txt, the manual pages as text with their
# Windows parts (windows/*.1 over man/*.1), and the example files, every text
# of ours with CR LF line ends.
#
#   cmake --build <windows build> --target package_windows
find_program(TXT_GROFF groff)
find_package(Python3 COMPONENTS Interpreter)
set(txt_zip_name txttools-${PROJECT_VERSION}-win64)
add_custom_target(package_windows
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DBUILD=${CMAKE_BINARY_DIR}
    -DNAME=${txt_zip_name} -DGROFF=${TXT_GROFF} -DPYTHON=${Python3_EXECUTABLE}
    -DSTRIP=${CMAKE_STRIP} -P ${CMAKE_SOURCE_DIR}/cmake/make_windows_zip.cmake
  DEPENDS findtxt swaptxt
  COMMENT "Packing ${txt_zip_name}.zip"
  VERBATIM)
