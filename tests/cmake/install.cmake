# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# `cmake --install` of this build tree gives a host what it needs: the check
# installs into a fresh prefix and builds examples/host.c against it through
# the CMake package and through pkg-config.
if(UNIX AND NOT APPLE AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME install_and_link_host
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_install.sh
      ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/install_check
      ${CMAKE_INSTALL_LIBDIR} ${CMAKE_INSTALL_INCLUDEDIR} ${PROJECT_SOURCE_DIR}
      ${CMAKE_C_COMPILER} ${CMAKE_GENERATOR} "${CMAKE_C_FLAGS}" "${CMAKE_EXE_LINKER_FLAGS}")
endif()
