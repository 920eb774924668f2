# Installs a build directory as cmake --install does (below $DESTDIR when that
# is set) and records what the install put in place, for uninstall.cmake:
#
#   DESTDIR=... cmake -DBUILD=<build> -DPREFIX=<prefix> -P cmake/record_install.cmake
#
# The record is <build>/installed_files.txt: the DESTDIR, every file, and every
# directory that did not exist before. It is ours alone: every cmake --install
# from the build, the scratch one below included, rewrites install_manifest.txt.
cmake_minimum_required(VERSION 3.20)
set(record "${BUILD}/installed_files.txt")
set(destdir "$ENV{DESTDIR}")
if(NOT destdir STREQUAL "")
  get_filename_component(destdir "${destdir}" ABSOLUTE)
endif()

function(install_into destination)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${destination}"
                  ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}" ${ARGN}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "The install from ${BUILD} failed")
  endif()
endfunction()

# A first install into a scratch directory tells which files the real one
# will write, and so which of their directories it will create.
set(scratch "${BUILD}/install-scratch")
file(REMOVE_RECURSE "${scratch}")
install_into("${scratch}" OUTPUT_QUIET)
file(REMOVE_RECURSE "${scratch}")
file(STRINGS "${BUILD}/install_manifest.txt" files)

# Directories created by an earlier install into the same place are still
# the install's own.
set(created)
if(EXISTS "${record}")
  file(STRINGS "${record}" lines)
  if("destdir ${destdir}" IN_LIST lines)
    foreach(line IN LISTS lines)
      if(line MATCHES "^dir (.*)")
        list(APPEND created "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
endif()
foreach(path IN LISTS files)
  get_filename_component(dir "${path}" DIRECTORY)
  while(NOT EXISTS "${destdir}${dir}" AND NOT dir STREQUAL "/")
    list(APPEND created "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES created)

install_into("${destdir}")
set(text "destdir ${destdir}\n")
foreach(path IN LISTS files)
  string(APPEND text "file ${path}\n")
endforeach()
foreach(dir IN LISTS created)
  string(APPEND text "dir ${dir}\n")
endforeach()
file(WRITE "${record}" "${text}")
