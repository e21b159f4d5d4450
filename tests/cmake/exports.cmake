# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# The shared library's dynamic symbol table holds the six entry points and
# nothing else. (The Windows DLL's exports come from its .def file.)
if(NOT WIN32 AND CMAKE_NM)
  add_test(NAME exports_exactly_six
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:tavrixalg>
      -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_exports.cmake)
endif()
