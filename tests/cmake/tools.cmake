# The tavrix tool's subcommands, driven as a user would: Python unittest
# scripts under tools/ run the built program on small hand-made files.
if(TARGET tavrix)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    foreach(command replay eval plot demo pipeline)
      add_test(NAME tool_${command}
        COMMAND Python3::Interpreter -B -m unittest -v test_${command}_cli
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tools)
      set_tests_properties(tool_${command} PROPERTIES ENVIRONMENT
        "TAVRIX_TOOL=$<TARGET_FILE:tavrix>;TAVRIXALG_LIBRARY=$<TARGET_FILE:tavrixalg>;PYTHONPATH=${PROJECT_SOURCE_DIR}/python")
    endforeach()
  else()
    message(STATUS "python3 not found: the tool's tests are skipped")
  endif()
endif()
