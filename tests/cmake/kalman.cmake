# The Kalman estimator's own library: its C entry points called through the
# shared library as a host calls them, and its export table.
add_executable(kalman_c_api_tests ${CMAKE_CURRENT_SOURCE_DIR}/kalman/c_api_check.cpp)
target_include_directories(kalman_c_api_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kalman_c_api_tests PRIVATE tavrixalg_kalman tavrix_sim GTest::gtest GTest::gtest_main)
gtest_discover_tests(kalman_c_api_tests DISCOVERY_TIMEOUT 60)

if(NOT WIN32 AND CMAKE_NM)
  add_test(NAME kalman_exports_exactly_six
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:tavrixalg_kalman>
      "-DEXPECTED=tavrix_kalman_caldata;tavrix_kalman_compute;tavrix_kalman_getconfig;tavrix_kalman_reset;tavrix_kalman_setconfig;tavrix_kalman_state_size"
      -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_exports.cmake)
endif()
