# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# cmake -DSOURCE_DIR=... -DARCHIVE=... -P SourceArchive.cmake
#
# The complete source a kit's binaries were built from, as one archive beside
# them: every file git knows in the tree (tracked, or new and not ignored),
# with any uncommitted edits, since those are what was compiled. Together with
# the glibc files under source/ it lets a user rebuild the DLLs with a changed
# copy of those files, as the LGPL asks.
execute_process(COMMAND git ls-files --cached --others --exclude-standard
  WORKING_DIRECTORY ${SOURCE_DIR}
  OUTPUT_VARIABLE files RESULT_VARIABLE listed ERROR_VARIABLE list_errors)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "The source archive lists the tree's files with git, and ${SOURCE_DIR} is not a git "
    "checkout (${list_errors}). A kit is made from a checkout; a DLL alone builds without one.")
endif()
string(REPLACE "\n" ";" files "${files}")
set(existing "")
foreach(file IN LISTS files)
  if(file AND EXISTS ${SOURCE_DIR}/${file} AND NOT IS_DIRECTORY ${SOURCE_DIR}/${file})
    string(APPEND existing "${file}\n")
  endif()
endforeach()
file(WRITE ${ARCHIVE}.files "${existing}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${ARCHIVE}.new --format=gnutar "--mtime=2000-01-01 00:00:00 UTC"
    --files-from=${ARCHIVE}.files
  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "Could not write ${ARCHIVE}")
endif()
# Only a changed archive replaces the old one, so an unchanged tree rebuilds nothing.
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ARCHIVE}.new ${ARCHIVE})
file(REMOVE ${ARCHIVE}.new ${ARCHIVE}.files)
