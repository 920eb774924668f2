# Removes what the last make install from a build directory put in place, as
# record_install.cmake recorded it: its files, then the directories it
# created once they are empty. DESTDIR must be the one the install was given.
#
#   DESTDIR=... cmake -DBUILD=<build> -P cmake/uninstall.cmake
cmake_minimum_required(VERSION 3.20)
set(record "${BUILD}/installed_files.txt")
if(NOT EXISTS "${record}")
  message(FATAL_ERROR "Nothing was installed from ${BUILD} (${record} does not exist)")
endif()
set(destdir "$ENV{DESTDIR}")
if(NOT destdir STREQUAL "")
  get_filename_component(destdir "${destdir}" ABSOLUTE)
endif()

file(STRINGS "${record}" lines)
if(NOT "destdir ${destdir}" IN_LIST lines)
  list(GET lines 0 installed)
  string(REGEX REPLACE "^destdir " "" installed "${installed}")
  message(FATAL_ERROR "The last install from ${BUILD} went to DESTDIR='${installed}', "
                      "not DESTDIR='${destdir}': nothing removed")
endif()

set(dirs)
foreach(line IN LISTS lines)
  if(line MATCHES "^file (.*)")
    set(file "${destdir}${CMAKE_MATCH_1}")
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
      message(STATUS "Removing ${file}")
      file(REMOVE "${file}")
      if(EXISTS "${file}" OR IS_SYMLINK "${file}")
        message(FATAL_ERROR "Could not remove ${file}")
      endif()
    else()
      message(STATUS "Already gone: ${file}")
    endif()
  elseif(line MATCHES "^dir (.*)")
    list(APPEND dirs "${destdir}${CMAKE_MATCH_1}")
  endif()
endforeach()

# The deepest first, so that a parent is empty when its turn comes; one that
# holds anything else stays.
list(SORT dirs ORDER DESCENDING)
foreach(dir IN LISTS dirs)
  file(GLOB entries LIST_DIRECTORIES true "${dir}/*" "${dir}/.*")
  if(IS_DIRECTORY "${dir}" AND NOT entries)
    message(STATUS "Removing ${dir}/")
    file(REMOVE_RECURSE "${dir}")
  endif()
endforeach()
file(REMOVE "${record}")
