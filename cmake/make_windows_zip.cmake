# Run by the package_windows target (cmake/windows_package.cmake) with SOURCE,
# BUILD, NAME and GROFF set.
if(NOT GROFF)
  message(FATAL_ERROR "groff is needed for the manual pages (Debian: groff-base)")
endif()
set(stage ${BUILD}/package/${NAME})
file(REMOVE_RECURSE ${BUILD}/package)
file(MAKE_DIRECTORY ${stage})

function(write_crlf path text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${path} "${text}")
endfunction()

file(COPY ${BUILD}/findtxt.exe ${BUILD}/swaptxt.exe DESTINATION ${stage})
file(READ ${SOURCE}/README.md readme)
write_crlf(${stage}/README.txt "${readme}")
foreach(page findtxt swaptxt)
  # Plain text: no bold or underline by overstriking, no escape sequences.
  execute_process(COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u -P-o ${SOURCE}/man/${page}.1
    OUTPUT_VARIABLE text RESULT_VARIABLE failed ERROR_VARIABLE errors)
  if(failed OR errors)
    message(FATAL_ERROR "groff failed on man/${page}.1: ${errors}")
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
