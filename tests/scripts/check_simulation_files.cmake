# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# tavrix simulate writes the three files of a recording, of the sizes its
# settings call for, the same bytes again for the same seed, and fewer
# records when the link drops some.
#   cmake -DTOOL=path/to/tavrix -DDIR=scratch/folder -P check_simulation_files.cmake
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")

function(simulate prefix)
  execute_process(COMMAND "${TOOL}" simulate --profile nod --seconds 2 --format 1 --seed 7 --out "${DIR}/${prefix}" ${ARGN}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "simulate ${ARGN} exited with ${code}: ${err}")
  endif()
endfunction()

function(expect_size path bytes)
  file(SIZE "${path}" size)
  if(NOT size EQUAL bytes)
    message(FATAL_ERROR "${path} has ${size} bytes, expected ${bytes}")
  endif()
endfunction()

# Two seconds at 160 records per second.
simulate(a)
expect_size("${DIR}/a.raw" 6400)
expect_size("${DIR}/a.cal" 336)
file(STRINGS "${DIR}/a.truth.csv" rows)
list(LENGTH rows count)
if(NOT count EQUAL 321)
  message(FATAL_ERROR "a.truth.csv has ${count} lines, expected a header and 320 rows")
endif()
list(GET rows 0 header)
if(NOT header STREQUAL "index,time_s,azimuth_deg,elevation_deg,roll_deg,moving")
  message(FATAL_ERROR "unexpected truth header '${header}'")
endif()
list(GET rows 320 last)
if(NOT last MATCHES "^319,1\\.993750,-40\\.0+,[-0-9.]+,[-0-9.]+,[01]$")
  message(FATAL_ERROR "unexpected last truth row '${last}'")
endif()

simulate(b)
file(SHA256 "${DIR}/a.raw" first)
file(SHA256 "${DIR}/b.raw" second)
if(NOT first STREQUAL second)
  message(FATAL_ERROR "the same seed gave different streams")
endif()

simulate(c --drop-rate 0.25)
file(SIZE "${DIR}/c.raw" dropped)
if(NOT dropped LESS 6000 OR dropped LESS 4000)
  message(FATAL_ERROR "a quarter dropped left ${dropped} bytes of 6400")
endif()
