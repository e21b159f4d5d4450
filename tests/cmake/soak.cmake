# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# A short soak: twenty simulated minutes of one unit, moving and still.
if(TARGET tavrix_sim)
  include(${PROJECT_SOURCE_DIR}/bench/soak_target.cmake)
  add_test(NAME soak_short COMMAND tavrix_soak --minutes 20)
endif()
