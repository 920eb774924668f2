# The tests of the Windows build (make check-windows), run under wine from the
# Linux side: GoogleTest built from the source that Debian's googletest package
# ships, the unit tests as Windows programs, and the end-to-end suites against
# the .exe files through the harness's wine switch (TXT_WINE).
set(TXT_GTEST_SOURCE /usr/src/googletest/googletest CACHE PATH "GoogleTest's source")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TXT_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(TXT_WINE wine REQUIRED)

# One prefix per build folder, made once; its server runs for the whole ctest
# run, so that each program starts in a fraction of a second.
set(wine_prefix ${CMAKE_BINARY_DIR}/wine)
set(wine_env "WINEPREFIX=${wine_prefix};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
add_test(NAME wine_start COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine/prefix start ${wine_prefix})
add_test(NAME wine_stop COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine/prefix stop ${wine_prefix})
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)

# Runs under wine (CMAKE_CROSSCOMPILING_EMULATOR), one program per test so
# that wine starts once for all its cases.
function(wine_unit_test target)
  target_link_libraries(${target} PRIVATE GTest::gtest_main)
  add_test(NAME win_${target} COMMAND ${target} --gtest_brief=1)
  set_tests_properties(win_${target} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${wine_env}")
endfunction()

add_executable(unit_tests
  unit/options_test.cpp
  unit/patterns_test.cpp
  unit/swaptxt_test.cpp
  unit/threads_test.cpp
  unit/walk_test.cpp
  unit/thread_lock_test.cpp
  unit/win32_layer_test.cpp
)
target_link_libraries(unit_tests PRIVATE findtxt_core swaptxt_core dos_console)
wine_unit_test(unit_tests)

# Drives the real console services for the end-to-end tests.
add_executable(console_probe e2e/console_probe.cpp)
target_link_libraries(console_probe PRIVATE findtxt_core dos_console)

include(fault_programs.cmake)

# The end-to-end suites against the .exe files. LINUX_BUILD (set by make
# check-windows) names the Linux build for the comparison of the two.
set(e2e_env "${wine_env};TXT_WINE=${TXT_WINE};TXT_WINE_TEMP=${wine_prefix}/drive_c/txttools-tests"
  "FINDTXT=$<TARGET_FILE:findtxt>;SWAPTXT=$<TARGET_FILE:swaptxt>"
  "CONSOLE_PROBE=$<TARGET_FILE:console_probe>"
  "FINDTXT_FAULTS=$<TARGET_FILE:findtxt_faults>;SWAPTXT_FAULTS=$<TARGET_FILE:swaptxt_faults>")
foreach(script IN ITEMS findtxt_frame findtxt_search swaptxt console paging_tty faults hostile
                        builds_agree windows_package help exit_status interrupts)
  add_test(NAME win_e2e_${script}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/test_${script}.py)
  set_tests_properties(win_e2e_${script} PROPERTIES FIXTURES_REQUIRED wine
    ENVIRONMENT "${e2e_env}")
endforeach()
