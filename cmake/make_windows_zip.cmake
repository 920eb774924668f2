# Run by the package_windows target (cmake/windows_package.cmake) with SOURCE,
# BUILD, NAME, GROFF, PYTHON and STRIP set.
if(NOT GROFF)
  message(FATAL_ERROR "groff is needed for the manual pages (Debian: groff-base)")
endif()
if(NOT PYTHON)
  message(FATAL_ERROR "python3 is needed for the Windows manual pages")
endif()
set(stage ${BUILD}/package/${NAME})
file(REMOVE_RECURSE ${BUILD}/package)
file(MAKE_DIRECTORY ${stage})

function(write_crlf path text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${path} "${text}")
endfunction()

# The programs without their symbols: a third of their size.
foreach(program findtxt.exe swaptxt.exe)
  execute_process(COMMAND ${STRIP} -o ${stage}/${program} ${BUILD}/${program}
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${STRIP} failed on ${program}")
  endif()
endforeach()

file(READ ${SOURCE}/windows/README.txt readme)
write_crlf(${stage}/README.txt "${readme}")
file(READ ${SOURCE}/LICENSE licence)
write_crlf(${stage}/LICENSE.txt "${licence}")
# The files that README.txt's examples run on, as they are.
file(COPY ${SOURCE}/examples DESTINATION ${stage})

foreach(page findtxt swaptxt)
  set(roff ${BUILD}/package/${page}.1)
  execute_process(
    COMMAND ${PYTHON} ${SOURCE}/cmake/windows_page.py ${SOURCE}/man/${page}.1 ${SOURCE}/windows/${page}.1
    OUTPUT_FILE ${roff} RESULT_VARIABLE failed ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "windows/${page}.1 no longer fits man/${page}.1: ${errors}")
  endif()
  # Plain text: no bold or underline by overstriking, no escape sequences.
  execute_process(COMMAND ${GROFF} -man -ww -Tascii -P-c -P-b -P-u -P-o ${roff}
    OUTPUT_VARIABLE text RESULT_VARIABLE failed ERROR_VARIABLE errors)
  if(failed OR errors)
    message(FATAL_ERROR "groff failed on the Windows ${page}.1: ${errors}")
  endif()
  write_crlf(${stage}/${page}.txt "${text}")
endforeach()
file(REMOVE ${BUILD}/${NAME}.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${BUILD}/${NAME}.zip --format=zip ${NAME}
  WORKING_DIRECTORY ${BUILD}/package RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not write ${BUILD}/${NAME}.zip")
endif()
message(STATUS "${BUILD}/${NAME}.zip")
