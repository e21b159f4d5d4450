# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# The soak program, built with the benchmarks and with the tests (which run a
# short form of it).
include_guard(GLOBAL)
add_executable(tavrix_soak ${CMAKE_CURRENT_LIST_DIR}/soak.cpp)
target_link_libraries(tavrix_soak PRIVATE tavrixalg_static tavrix_sim)
target_compile_options(tavrix_soak PRIVATE ${TAVRIX_WARNING_FLAGS})
