# Debian packages from CPack, one per install component:
#   libtavrixalg1     the shared libraries, classic and Kalman (runtime)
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
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrixalg)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "TavrixAlg developers <tavrixalg@localhost>")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL runtime dev tool)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies on the C and C++ runtimes come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtavrixalg${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "${PROJECT_DESCRIPTION}: shared library
 Turns the raw samples of a small orientation sensor unit (three magnetometers,
 three accelerometers, two rate gyros) into Euler angles, a rotation matrix or
 a quaternion. Hosts call its six C functions. The two-gyro Kalman
 estimator comes beside it as a library of its own.")
# A shlibs file and the ldconfig trigger, so that programs linked against the
# library depend on this package and find it right after installation.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtavrixalg-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "libtavrixalg${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "${PROJECT_DESCRIPTION}: development files
 The C header, the development link, the CMake package (find_package(TavrixAlg))
 and the pkg-config file (tavrixalg) for building hosts of the library.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME tavrix)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION science)
set(CPACK_DEBIAN_TOOL_PACKAGE_SUGGESTS librsvg2-bin)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "${PROJECT_DESCRIPTION}: command-line tool
 tavrix simulates the sensor unit, replays raw streams through the library,
 evaluates its results against the truth and plots them; 'tavrix demo' runs
 all of it for a mixed recording.")

include(CPack)
