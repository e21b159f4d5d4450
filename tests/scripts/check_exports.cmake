# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# cmake -DNM=<nm> -DLIBRARY=<shared library> -P check_exports.cmake
#
# The shared library defines exactly the six entry points, all as functions,
# and no other dynamic symbol: a host links against nothing else.
set(expected
  _tavrixGetDllVersion
  _tavrixalgorithm_caldata
  _tavrixalgorithm_compute
  _tavrixalgorithm_getconfig
  _tavrixalgorithm_reset
  _tavrixalgorithm_setconfig)
# Another library names its own entry points: -DEXPECTED="a;b;c".
if(DEFINED EXPECTED)
  set(expected ${EXPECTED})
endif()

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()

set(functions "")
set(others "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^ @]+)")
    if(CMAKE_MATCH_1 STREQUAL "T")
      list(APPEND functions ${CMAKE_MATCH_2})
    else()
      list(APPEND others "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
    endif()
  endif()
endforeach()
list(SORT functions)
list(SORT expected)

if(NOT functions STREQUAL expected OR others)
  message(FATAL_ERROR "exported symbols of ${LIBRARY} differ\n"
    "  functions: ${functions}\n  expected:  ${expected}\n  other defined symbols: ${others}")
endif()
message(STATUS "exactly the expected entry points are exported: ${expected}")
