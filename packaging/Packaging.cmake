# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# Debian packages from CPack, one per install component:
#   libtavrixalg1     the shared libraries, classic, Kalman and replay (runtime)
#   libtavrixalg-dev  header, development link, CMake package, pkg-config file (dev)
#   tavrix            the tool with its man page (tool)
# Build them from a tree configured with CMAKE_INSTALL_PREFIX=/usr (the
# preset "packages" does) so the library lands in the multiarch directory:
#   cmake --preset packages && cmake --build build/packages && (cd build/packages && cpack)

# The man page is made from the tool's own help; it needs help2man and a tool
# that runs on the build machine.
find_program(TAVRIX_HELP2MAN help2man)
if(TARGET tavrix AND TAVRIX_HELP2MAN AND NOT CMAKE_CROSSCOMPILING)
  set(man_page ${PROJECT_BINARY_DIR}/packaging/tavrix.1.gz)
  add_custom_command(OUTPUT ${man_page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tavrix-man.sh $<TARGET_FILE:tavrix> ${PROJECT_VERSION} ${man_page}
    DEPENDS tavrix ${CMAKE_CURRENT_LIST_DIR}/tavrix-man.sh
    COMMENT "Man page of tavrix from its help")
  add_custom_target(tavrix_man ALL DEPENDS ${man_page})
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
elseif(TARGET tavrix AND NOT CMAKE_CROSSCOMPILING)
  # An install without its man page must not be a surprise found later.
  message(WARNING "help2man not found: tavrix's man page is neither built nor installed "
    "(scripts/install-deps packages installs help2man)")
endif()

# The maintainer is the project, never a person; packagers that publish the
# packages set the project's real address here.
set(TAVRIX_PACKAGE_MAINTAINER "The TavrixAlg developers <tavrixalg-devel@lists.tavrixalg.org>" CACHE STRING
  "Maintainer field of the Debian packages (the project, with its list's address)")
# The changelog's date is the release's, fixed, so that the packages are reproducible.
set(TAVRIX_CHANGELOG_DATE "Tue, 15 Dec 2026 00:00:00 +0000")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrixalg)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "${TAVRIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVRIX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL runtime dev tool)
# Binaries go out stripped (the build keeps its debugging symbols).
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies on the C and C++ runtimes come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtavrixalg${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "${PROJECT_DESCRIPTION}: shared library
 Turns the raw samples of a small orientation sensor unit (three magnetometers,
 three accelerometers, two rate gyros) into Euler angles, a rotation matrix or
 a quaternion. Hosts call its six C functions. The two-gyro Kalman
 estimator comes beside it as a library of its own, and so does the replay
 library that runs whole recordings for the Python binding's arrays.")
# A shlibs file and the ldconfig trigger, so that programs linked against the
# library depend on this package and find it right after installation. Both
# are written here: CPack's own shlibs option adds maintainer scripts that call
# ldconfig, which the trigger replaces.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(debian_control ${PROJECT_BINARY_DIR}/packaging/debian-control)
file(WRITE ${debian_control}/shlibs
  "libtavrixalg ${PROJECT_VERSION_MAJOR} libtavrixalg${PROJECT_VERSION_MAJOR} (>= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})\n"
  "libtavrixalg_kalman ${PROJECT_VERSION_MAJOR} libtavrixalg${PROJECT_VERSION_MAJOR} (>= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})\n"
  "libtavrixalg_replay ${PROJECT_VERSION_MAJOR} libtavrixalg${PROJECT_VERSION_MAJOR} (>= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})\n")
file(WRITE ${debian_control}/triggers "activate-noawait ldconfig\n")
# CPack writes postinst and postrm scripts that call ldconfig for every package
# with a library in /usr/lib unless the package brings its own: these do
# nothing, the trigger does the work.
foreach(script postinst postrm)
  file(WRITE ${debian_control}/${script} "#!/bin/sh\n# ldconfig runs through the package's trigger.\nset -e\nexit 0\n")
  file(CHMOD ${debian_control}/${script} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  "${debian_control}/shlibs;${debian_control}/triggers;${debian_control}/postinst;${debian_control}/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtavrixalg-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "libtavrixalg${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "${PROJECT_DESCRIPTION}: development files
 The C headers, the development links, the CMake package
 (find_package(TavrixAlg)) and the pkg-config modules (tavrixalg,
 tavrixalg_kalman) for building hosts of the libraries.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME tavrix)
set(debian_packages ${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} ${CPACK_DEBIAN_DEV_PACKAGE_NAME} ${CPACK_DEBIAN_TOOL_PACKAGE_NAME})
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION science)
set(CPACK_DEBIAN_TOOL_PACKAGE_SUGGESTS librsvg2-bin)
# The live view's three.js is built into the program (read from libjs-three
# at build time), so the package needs no three.js of the system's.
set(CPACK_DEBIAN_TOOL_DESCRIPTION "${PROJECT_DESCRIPTION}: command-line tool
 tavrix tracks sensor units live from serial lines, TCP or files into CSV,
 opentrack and a web page; records a unit's raw stream; refits a unit's
 calibration from a recording of it turning; emulates a unit on a
 pseudo-terminal or TCP port; simulates the unit, replays raw streams through
 the library or the Kalman estimator, evaluates the results against the truth
 and plots them. 'tavrix demo' runs a mixed recording through all of that.")

# Every package carries the copyright file (DEP-5) and the Debian changelog.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog.Debian @ONLY)
set(changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/packaging/changelog.Debian > ${changelog_gz}
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.Debian
  COMMENT "Debian changelog")
add_custom_target(tavrix_debian_changelog ALL DEPENDS ${changelog_gz})
# The changelog and the lintian overrides are the Debian package's own: they
# go into a package (CPack installs component by component) but not into a
# plain `cmake --install` prefix, where no dpkg or lintian reads them.
foreach(component package IN ZIP_LISTS CPACK_COMPONENTS_ALL debian_packages)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  install(FILES ${changelog_gz}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
# Where lintian's judgement is not this project's, the override says why.
foreach(component package IN ZIP_LISTS CPACK_COMPONENTS_ALL debian_packages)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/${package}.lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package} COMPONENT ${component}
    EXCLUDE_FROM_ALL)
endforeach()

include(CPack)
