# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# Runs TOOL with ARGS (one string, split like a shell command line) and
# checks its exit code against CODE, its standard error against the regular
# expression STDERR and, if given, its standard output against STDOUT.
#   cmake -DTOOL=path -DARGS="simulate --format 2" -DCODE=2 -DSTDERR=regex -P expect_exit.cmake
separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(COMMAND "${TOOL}" ${args}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code STREQUAL CODE)
  message(FATAL_ERROR "exit code ${code}, expected ${CODE}\nstdout: ${out}\nstderr: ${err}")
endif()
if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
  message(FATAL_ERROR "stderr does not match '${STDERR}':\n${err}")
endif()
if(DEFINED STDOUT AND NOT out MATCHES "${STDOUT}")
  message(FATAL_ERROR "stdout does not match '${STDOUT}':\n${out}")
endif()
