# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# No export may allocate: its own program, since it replaces the global
# allocation functions.
add_executable(tavrix_no_allocation
  ${CMAKE_CURRENT_SOURCE_DIR}/allocation/no_allocation.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/records.cpp)
target_include_directories(tavrix_no_allocation PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tavrix_no_allocation PRIVATE tavrixalg_static GTest::gtest GTest::gtest_main
  tavrix_sim)
add_test(NAME no_allocation COMMAND tavrix_no_allocation)
