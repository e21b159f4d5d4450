# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# tavrix simulate as a user meets it: its help, its profile list, the files
# it writes, and a clear message with the right exit code for each mistake
# (2 for a usage error, 1 when a file cannot be written).
if(TARGET tavrix)
  set(TAVRIX_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/scripts)

  add_test(NAME simulate_help COMMAND tavrix simulate --help)
  set_tests_properties(simulate_help PROPERTIES PASS_REGULAR_EXPRESSION "usage: tavrix simulate.*--list-profiles")

  add_test(NAME simulate_list_profiles COMMAND tavrix simulate --list-profiles)
  set_tests_properties(simulate_list_profiles PROPERTIES
    PASS_REGULAR_EXPRESSION "still .*pan .*shake .*nod .*tilt .*turns .*vertical .*mixed ")

  add_test(NAME simulate_writes_recording
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:tavrix> -DDIR=${CMAKE_CURRENT_BINARY_DIR}/simulate_files
      -P ${TAVRIX_SCRIPTS}/check_simulation_files.cmake)

  # name|exit code|regular expression for stderr|arguments
  set(TAVRIX_SIMULATE_ERRORS
    "unknown_profile|2|unknown profile 'spin' \\(see --list-profiles\\)|--profile spin --out x"
    "bad_format|2|--format must be a whole number from 0 to 1, not '2'|--format 2 --out x"
    "bad_seconds|2|--seconds must be a number above 0|--seconds -3 --out x"
    "seconds_not_a_number|2|--seconds must be a number above 0.*'ten'|--seconds ten --out x"
    "noise_not_finite|2|--noise must be a number from 0 to 1, not 'nan'|--noise nan --out x"
    "rate_out_of_range|2|--drop-rate must be a number from 0 to 1, not '1.5'|--drop-rate 1.5 --out x"
    "rates_add_up_past_one|2|add up to more than 1|--drop-rate 0.6 --fault-rate 0.6 --out x"
    "bad_seed|2|--seed must be a whole number|--seed -1 --out x"
    "no_output|2|say where to write: --out PREFIX|--profile still"
    "partial_output|2|say where to write|--out-raw x.raw --out-cal x.cal"
    "unknown_option|2|unknown option '--speed'|--speed 3 --out x"
    "stray_argument|2|takes no file arguments|still --out x"
    "missing_value|2|option '--profile' needs a value|--out x --profile"
    "unwritable_output|1|error: cannot create '.*no-such-folder/x\\.cal'|--out ${CMAKE_CURRENT_BINARY_DIR}/no-such-folder/x")
  foreach(entry IN LISTS TAVRIX_SIMULATE_ERRORS)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 code)
    list(GET fields 2 stderr)
    list(GET fields 3 arguments)
    add_test(NAME simulate_error_${name}
      COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:tavrix> "-DARGS=simulate ${arguments}" -DCODE=${code}
        "-DSTDERR=${stderr}" -P ${TAVRIX_SCRIPTS}/expect_exit.cmake)
    set_tests_properties(simulate_error_${name} PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endforeach()
endif()
