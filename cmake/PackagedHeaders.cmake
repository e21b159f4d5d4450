# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# tavrix_use_packaged_headers(TARGET FOLDER HEADER PACKAGE DEPS_GROUP)
#
# A header-only library from Debian's packages (the same headers for every
# architecture) for TARGET: FOLDER/HEADER is looked for in /usr/include, and
# TARGET sees only FOLDER, through a link in a folder of its own. A cross
# build must not see the build machine's whole /usr/include.
function(tavrix_use_packaged_headers target folder header package deps_group)
  string(MAKE_C_IDENTIFIER "TAVRIX_${folder}_INCLUDE" found)
  string(TOUPPER ${found} found)
  find_path(${found} ${folder}/${header} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ${found})
    message(FATAL_ERROR "${folder}/${header} not found: install ${package} (scripts/install-deps ${deps_group})")
  endif()
  set(links ${CMAKE_CURRENT_BINARY_DIR}/${target}_${folder}_include)
  file(MAKE_DIRECTORY ${links})
  file(CREATE_LINK ${${found}}/${folder} ${links}/${folder} SYMBOLIC)
  target_include_directories(${target} SYSTEM PRIVATE ${links})
endfunction()
