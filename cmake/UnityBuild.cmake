# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# Unity builds for the tools' and the tests' targets. Most of their files
# spend their compile time parsing the same headers (GoogleTest, CLI11,
# Boost.Beast, the standard library); compiling them a batch per translation
# unit roughly halves the processor time of a clean build, and CI builds the
# same sources in several trees on two cores.
#
# Only programs and the tool's own libraries are built this way. The classic
# library's objects, the Kalman library's objects and the Windows maths are
# what hosts get, so they stay compiled file by file, exactly as they are
# shipped; GoogleTest built from source is left as its own project builds it.
option(TAVRIX_UNITY_BUILD "Compile the tools' and tests' targets in batches (unity build)" ON)
# Measured on a clean dev tree without ccache: file by file it took 588
# processor-seconds; in batches of 8, 389; of 16, 326; of 32, 293. On two
# cores (-j2) 16 finished in 148 s and 32 in 153 s, its larger batches making
# the longest jobs, and a change to one file recompiles half as much with 16.
set(TAVRIX_UNITY_BUILD_BATCH_SIZE 16 CACHE STRING "Source files per batch of a unity build")

# tavrix_unity_build(TARGET...): compile each named target in batches when
# TAVRIX_UNITY_BUILD is on. A file that must stay out of its batch sets
# SKIP_UNITY_BUILD_INCLUSION where it is listed, with the reason beside it.
function(tavrix_unity_build)
  if(NOT TAVRIX_UNITY_BUILD)
    return()
  endif()
  foreach(target ${ARGN})
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON
      UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${TAVRIX_UNITY_BUILD_BATCH_SIZE})
  endforeach()
endfunction()
