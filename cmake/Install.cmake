# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

include(CMakePackageConfigHelpers)

# Three components, one per Debian package (packaging/): the shared library
# ("runtime"), what a host builds against ("dev") and the tavrix tool ("tool").
install(TARGETS tavrixalg EXPORT TavrixAlgTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

# The Kalman estimator's library goes with the classic one, in the same packages.
if(TARGET tavrixalg_kalman)
  install(TARGETS tavrixalg_kalman EXPORT TavrixAlgTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
endif()

# So does the replay library under the Python binding's arrays.
if(TARGET tavrixalg_replay)
  install(TARGETS tavrixalg_replay EXPORT TavrixAlgTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
endif()

if(TARGET tavrix)
  install(TARGETS tavrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
endif()

install(EXPORT TavrixAlgTargets
  NAMESPACE TavrixAlg::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/TavrixAlg
  COMPONENT dev)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TavrixAlgConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TavrixAlgConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/TavrixAlg)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TavrixAlgConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/TavrixAlgConfig.cmake
  ${PROJECT_BINARY_DIR}/TavrixAlgConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/TavrixAlg
  COMPONENT dev)

# The pkg-config file finds the prefix from its own place, so that an install
# with `cmake --install --prefix` elsewhere, or a moved tree, stays usable.
file(RELATIVE_PATH TAVRIX_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" TAVRIX_PC_TO_PREFIX "${TAVRIX_PC_TO_PREFIX}")
# -l names the import library's file on Windows (libTavrixAlg.dll.a, after the
# DLL), which a case-sensitive file system would not find as -ltavrixalg.
set(TAVRIX_PC_LIBRARY tavrixalg)
if(WIN32)
  set(TAVRIX_PC_LIBRARY TavrixAlg)
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/tavrixalg.pc.in ${PROJECT_BINARY_DIR}/tavrixalg.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tavrixalg.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
if(TARGET tavrixalg_kalman)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/tavrixalg_kalman.pc.in ${PROJECT_BINARY_DIR}/tavrixalg_kalman.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/tavrixalg_kalman.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endif()
