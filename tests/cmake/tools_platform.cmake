# The tools' platform layer (POSIX side here): serial lines on
# pseudo-terminals, loopback sockets, stop signals, files, child processes.
target_sources(tavrix_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tools_platform/loopback_line.cpp
  ${PROJECT_SOURCE_DIR}/tools/input/reader_thread.cpp)
target_include_directories(tavrix_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools)
target_link_libraries(tavrix_tests PRIVATE tavrix_platform)
