# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# The Windows DLLs and tavrix.exe carry their own sin, cos, sincos, atan,
# atan2, asin and acos (windows_maths.c): glibc's double-precision implementations, the same
# code the 64-bit Linux builds call, compiled with SSE2 arithmetic. Their
# sources come from Debian's glibc-source package (scripts/install-deps
# windows), unpacked into the build tree at configure time; glibc_shim/
# stands in for glibc's internal headers.
#
# Those files are under the LGPL 2.1 or later, and the DLLs go out with their
# exact source. So the build takes exactly the files listed, with their
# SHA-256, in glibc-2.36.sha256, and refuses any other release or content: a
# changed glibc-source cannot slip a different maths (or a different source
# than the one shipped) into a DLL. Whoever rebuilds a DLL with a changed copy
# of those files, as the LGPL allows, names the folder holding it with
# TAVRIX_GLIBC_MATHS_DIR; the DLL's notice then says the maths were changed.
set(TAVRIX_GLIBC_RELEASE glibc-2.36)
set(TAVRIX_GLIBC_SOURCE_TARBALL "/usr/src/glibc/${TAVRIX_GLIBC_RELEASE}.tar.xz" CACHE FILEPATH
  "glibc source tarball (Debian glibc-source: /usr/src/glibc/glibc-2.36.tar.xz)")
set(TAVRIX_GLIBC_MATHS_DIR "" CACHE PATH
  "A changed copy of the pinned glibc files (its root holds sysdeps/ and COPYING.LIB); empty for the pinned ones")

file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/${TAVRIX_GLIBC_RELEASE}.sha256 pinned REGEX "^[0-9a-f]+  ")
set(glibc_files "")
foreach(line IN LISTS pinned)
  string(REGEX REPLACE "^[0-9a-f]+  " "" file "${line}")
  list(APPEND glibc_files ${file})
endforeach()

if(TAVRIX_GLIBC_MATHS_DIR)
  set(glibc_root ${TAVRIX_GLIBC_MATHS_DIR})
  set(TAVRIX_GLIBC_ORIGIN "a changed copy of ${TAVRIX_GLIBC_RELEASE}'s files, from ${TAVRIX_GLIBC_MATHS_DIR}")
  message(WARNING "The DLLs' maths are built from ${TAVRIX_GLIBC_MATHS_DIR}, not from the pinned glibc sources; "
    "their answers are no longer the tested ones")
else()
  get_filename_component(tarball_name "${TAVRIX_GLIBC_SOURCE_TARBALL}" NAME)
  if(NOT tarball_name STREQUAL "${TAVRIX_GLIBC_RELEASE}.tar.xz" OR NOT EXISTS "${TAVRIX_GLIBC_SOURCE_TARBALL}")
    message(FATAL_ERROR "The Windows builds take their maths from ${TAVRIX_GLIBC_RELEASE}'s sources, and from no "
      "other release: install Debian 12's glibc-source (scripts/install-deps windows), or set "
      "TAVRIX_GLIBC_SOURCE_TARBALL to a ${TAVRIX_GLIBC_RELEASE}.tar.xz (found: '${TAVRIX_GLIBC_SOURCE_TARBALL}')")
  endif()
  set(glibc_root ${PROJECT_BINARY_DIR}/${TAVRIX_GLIBC_RELEASE})
  # glibc_pin_differs(OUT): the first pinned file missing or differing under glibc_root, or "".
  function(glibc_pin_differs out)
    foreach(line IN LISTS pinned)
      string(REGEX MATCH "^[0-9a-f]+" expected "${line}")
      string(REGEX REPLACE "^[0-9a-f]+  " "" file "${line}")
      set(actual "(missing)")
      if(EXISTS ${glibc_root}/${file})
        file(SHA256 ${glibc_root}/${file} actual)
      endif()
      if(NOT actual STREQUAL expected)
        set(${out} "${file} (SHA-256 ${actual}, expected ${expected})" PARENT_SCOPE)
        return()
      endif()
    endforeach()
    set(${out} "" PARENT_SCOPE)
  endfunction()
  glibc_pin_differs(differing)
  if(differing)
    set(members "")
    foreach(file IN LISTS glibc_files)
      list(APPEND members ${TAVRIX_GLIBC_RELEASE}/${file})
    endforeach()
    file(REMOVE_RECURSE ${glibc_root})
    message(STATUS "Unpacking the double-precision maths of ${TAVRIX_GLIBC_RELEASE}")
    execute_process(COMMAND tar -xJf ${TAVRIX_GLIBC_SOURCE_TARBALL} -C ${PROJECT_BINARY_DIR} ${members}
      RESULT_VARIABLE unpacked ERROR_VARIABLE unpack_errors)
    if(NOT unpacked EQUAL 0)
      message(FATAL_ERROR "Could not unpack the maths sources from ${TAVRIX_GLIBC_SOURCE_TARBALL}: ${unpack_errors}")
    endif()
    glibc_pin_differs(differing)
    if(differing)
      message(FATAL_ERROR "${TAVRIX_GLIBC_SOURCE_TARBALL}: ${differing} is not the pinned file "
        "(src/windows_maths/${TAVRIX_GLIBC_RELEASE}.sha256). The DLLs ship the exact source of their maths and "
        "were tested with it: review the change, re-run the platform stages and update the pin, or build with "
        "the pinned release.")
    endif()
  endif()
  # Which Debian package the tarball came from goes into the DLLs' notice.
  execute_process(COMMAND dpkg-query -W -f=\${Version} glibc-source
    OUTPUT_VARIABLE debian_version RESULT_VARIABLE queried ERROR_QUIET)
  if(queried EQUAL 0 AND debian_version)
    set(TAVRIX_GLIBC_ORIGIN "${TAVRIX_GLIBC_RELEASE}.tar.xz of Debian's glibc-source ${debian_version}")
  else()
    set(TAVRIX_GLIBC_ORIGIN "${TAVRIX_GLIBC_RELEASE}.tar.xz (${TAVRIX_GLIBC_SOURCE_TARBALL})")
  endif()
  message(STATUS "Windows maths: ${TAVRIX_GLIBC_ORIGIN}, files as pinned")
endif()

set(glibc_maths_dir ${glibc_root}/sysdeps/ieee754/dbl-64)
add_library(tavrix_windows_maths OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/windows_maths.c
  ${glibc_maths_dir}/s_sin.c
  ${glibc_maths_dir}/s_sincos.c
  ${glibc_maths_dir}/sincostab.c
  ${glibc_maths_dir}/branred.c
  ${glibc_maths_dir}/s_atan.c
  ${glibc_maths_dir}/e_atan2.c
  ${glibc_maths_dir}/e_asin.c)
target_include_directories(tavrix_windows_maths PRIVATE ${CMAKE_CURRENT_LIST_DIR}/glibc_shim ${glibc_maths_dir})
# glibc's sources are C with GNU extensions; they are used as they are.
set_target_properties(tavrix_windows_maths PROPERTIES C_STANDARD 11 C_EXTENSIONS ON)
target_compile_options(tavrix_windows_maths PRIVATE -O2 -w)
target_sources(tavrixalg PRIVATE $<TARGET_OBJECTS:tavrix_windows_maths>)
if(TARGET tavrixalg_kalman)
  target_sources(tavrixalg_kalman PRIVATE $<TARGET_OBJECTS:tavrix_windows_maths>)
endif()
# tavrix.exe links the same objects (tools/CMakeLists.txt).

# The corresponding source of the LGPL part, shipped with every DLL: glibc's
# files exactly as compiled, with their licence, and the shim and wrappers
# that compile them here (the rest of the DLLs' source is in the source
# archive beside them; packaging/windows/REBUILD.txt says how to rebuild).
set(TAVRIX_GLIBC_FILES ${glibc_files})
set(glibc_source_dest source/${TAVRIX_GLIBC_RELEASE})
foreach(file IN LISTS glibc_files)
  get_filename_component(dir ${file} DIRECTORY)
  install(FILES ${glibc_root}/${file} DESTINATION ${glibc_source_dest}/${dir} COMPONENT runtime)
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${TAVRIX_GLIBC_RELEASE}.sha256 DESTINATION ${glibc_source_dest} COMPONENT runtime)
install(FILES ${glibc_root}/COPYING.LIB DESTINATION licences RENAME LGPL-2.1.txt COMPONENT runtime)
