# Live tracking: the framing and pacing of raw records as unit tests, and the
# live, emulate and replay --realtime commands driven through real
# pseudo-terminals and loopback sockets (Python), and the live page in a
# headless browser (label "browser").
if(TARGET tavrix)
  target_sources(tavrix_tests PRIVATE
    ${PROJECT_SOURCE_DIR}/tools/live/record_framer.cpp
    ${PROJECT_SOURCE_DIR}/tools/live/record_pacer.cpp
    ${PROJECT_SOURCE_DIR}/tools/outputs/opentrack_output.cpp
    ${PROJECT_SOURCE_DIR}/tools/outputs/result_pose.cpp
    ${PROJECT_SOURCE_DIR}/tools/live/record_source.cpp
    ${PROJECT_SOURCE_DIR}/tools/cli_args.cpp)
  target_include_directories(tavrix_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools)

  include(${PROJECT_SOURCE_DIR}/cmake/PythonTests.cmake)
  tavrix_add_python_test(NAME live_cli MODULE test_live_cli DIR ${CMAKE_CURRENT_SOURCE_DIR}/live
    ENV "TAVRIX_TOOL=$<TARGET_FILE:tavrix>" "PYTHONPATH=${PROJECT_SOURCE_DIR}/python")
  set_tests_properties(live_cli PROPERTIES TIMEOUT 120 LABELS live)
endif()
