# Removes the files that the last install from a build directory put in place,
# as recorded in its install_manifest.txt, below $DESTDIR when that is set (the
# manifest holds the paths without it):
#
#   DESTDIR=... cmake -DMANIFEST=<build>/install_manifest.txt -P cmake/uninstall.cmake
#
# Directories are left alone: they may hold other programs' files.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "${MANIFEST} does not exist: nothing was installed from this build directory")
endif()

file(STRINGS "${MANIFEST}" installed)
foreach(path IN LISTS installed)
  set(file "$ENV{DESTDIR}${path}")
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
      message(FATAL_ERROR "Could not remove ${file}")
    endif()
  else()
    message(STATUS "Already gone: ${file}")
  endif()
endforeach()
