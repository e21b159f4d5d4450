# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# The Windows kit, one ZIP per architecture made by CPack (`cpack --preset
# windows-i686` or `windows-x64`), everything a Windows host needs and the
# licences of everything inside:
#
#   bin/       TavrixAlg.dll, libtavrixalg_kalman.dll
#   lib/       MSVC import libraries (TavrixAlg.lib, libtavrixalg_kalman.lib),
#              made from the .def files by llvm-dlltool; the GNU ones
#              (libTavrixAlg.dll.a, libtavrixalg_kalman.dll.a); the .def files
#   include/   tavrixalg.h, tavrix_kalman.h
#   LICENSE, NOTICE.txt (what each binary holds, under which terms), licences/
#   README.txt (what is inside, how to link, the tool's quick start), CHANGELOG.txt
#   examples/  host.c and examples/standalone/CMakeLists.txt, the sample host
#              that builds against the kit with MSVC (or clang-cl) and MinGW
#   source/    the complete source the DLLs were built from, glibc's maths files
#              as compiled, and REBUILD.txt (how to rebuild a DLL with a changed
#              copy of them)
#
#   bin/tavrix.exe (x64 kit only), the tool, built by the windows-x64-tools
#   preset, and licences/tool-third-party.txt for what it compiles in
#
# The binaries go out stripped (cmake/WindowsBinaries.cmake); their DWARF
# debugging information is a second archive, ...-windows-<arch>-debug.zip,
# whose bin/*.debug unpack beside the binaries, where gdb finds them.
#
# The DLLs come from this build's MinGW compilers with Windows threads; the
# tool needs std::thread and comes from the "-posix" compilers of the
# windows-x64-tools build. So the x64 kit takes the program that build made
# (scripts/windows-kits builds both and packs the kits).

set(TAVRIX_KIT_ARCH x86)
set(TAVRIX_KIT_PRESET_ARCH i686)
set(dlltool_machine i386)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TAVRIX_KIT_ARCH x64)
  set(TAVRIX_KIT_PRESET_ARCH x64)
  set(dlltool_machine i386:x86-64)
endif()

# The binaries' debugging information (cmake/WindowsBinaries.cmake), for the debug archive.
foreach(target tavrixalg tavrixalg_kalman)
  if(TARGET ${target})
    install(FILES $<TARGET_FILE:${target}>.debug DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT debug)
  endif()
endforeach()

# MSVC import libraries. The GNU import library under a .lib name is not one:
# Microsoft's linker rejects its members for 32-bit images with SafeSEH (the
# default), since they carry no SafeSEH marker. llvm-dlltool writes short
# import members that every linker accepts.
find_program(TAVRIX_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED
  DOC "llvm-dlltool, for the MSVC import libraries (Debian package llvm)")

# tavrix_msvc_import_library(TARGET DEF LIB): LIB from DEF, built with TARGET, installed in lib/.
function(tavrix_msvc_import_library target def lib)
  set(out ${PROJECT_BINARY_DIR}/msvc/${lib})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/msvc
    COMMAND ${TAVRIX_LLVM_DLLTOOL} -m ${dlltool_machine} -d ${def} -l ${out}
    DEPENDS ${def}
    COMMENT "MSVC import library ${lib}")
  add_custom_target(${target}_msvc_lib ALL DEPENDS ${out})
  add_dependencies(${target}_msvc_lib ${target})
  get_filename_component(def_name ${lib} NAME_WE)
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  install(FILES ${def} DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME ${def_name}.def COMPONENT dev)
endfunction()

tavrix_msvc_import_library(tavrixalg ${PROJECT_SOURCE_DIR}/src/api/tavrixalg.def TavrixAlg.lib)
tavrix_msvc_import_library(tavrixalg_kalman ${PROJECT_SOURCE_DIR}/src/kalman/tavrixalg_kalman.def
  libtavrixalg_kalman.lib)

# The complete source, as built (cmake/SourceArchive.cmake).
set(source_archive ${PROJECT_BINARY_DIR}/source/TavrixAlg-${PROJECT_VERSION}-source.tar.gz)
add_custom_target(tavrix_source_archive ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DARCHIVE=${source_archive}
    -P ${PROJECT_SOURCE_DIR}/cmake/SourceArchive.cmake
  BYPRODUCTS ${source_archive}
  COMMENT "Source archive of the tree")
install(FILES ${source_archive} DESTINATION source COMPONENT runtime)

# Notices: what each binary holds. The versions are the ones this build used,
# as the tools themselves report them. CMake's own idea of the compiler's
# version comes from its macros, which Debian's MinGW GCC leaves at 12.0.0:
# the compiler names itself "12-win32", and its release is the upstream part
# of its Debian package's version.
execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpfullversion
  OUTPUT_VARIABLE TAVRIX_GCC_REPORTED OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
execute_process(COMMAND dpkg-query -W -f=\${Version} gcc-mingw-w64-base
  OUTPUT_VARIABLE TAVRIX_GCC_PACKAGE_VERSION ERROR_QUIET)
string(REGEX MATCH "^[0-9]+(\\.[0-9]+)+" TAVRIX_GCC_RELEASE "${TAVRIX_GCC_PACKAGE_VERSION}")
if(NOT TAVRIX_GCC_RELEASE)
  set(TAVRIX_GCC_RELEASE ${TAVRIX_GCC_REPORTED})
endif()
file(WRITE ${PROJECT_BINARY_DIR}/kit/mingw_version.h "#include <_mingw.h>\nTAVRIX_MINGW __MINGW64_VERSION_STR\n")
execute_process(COMMAND ${CMAKE_C_COMPILER} -E -P ${PROJECT_BINARY_DIR}/kit/mingw_version.h
  OUTPUT_VARIABLE mingw_version_line ERROR_QUIET)
string(REGEX MATCH "TAVRIX_MINGW[^\n]*" mingw_version_line "${mingw_version_line}")
string(REGEX REPLACE "[^0-9.]" "" TAVRIX_MINGW_VERSION "${mingw_version_line}")
execute_process(COMMAND dpkg-query -W -f=\${Version} mingw-w64-common
  OUTPUT_VARIABLE TAVRIX_MINGW_PACKAGE_VERSION ERROR_QUIET)
string(REPLACE "gcc" "ld" linker ${CMAKE_C_COMPILER})
string(REGEX REPLACE "-(win32|posix)$" "" linker ${linker})
execute_process(COMMAND ${linker} --version OUTPUT_VARIABLE ld_version ERROR_QUIET)
string(REGEX MATCH "[0-9]+\\.[0-9]+(\\.[0-9]+)?" TAVRIX_BINUTILS_VERSION "${ld_version}")
foreach(version TAVRIX_GCC_REPORTED TAVRIX_GCC_PACKAGE_VERSION TAVRIX_GCC_RELEASE TAVRIX_MINGW_VERSION
    TAVRIX_MINGW_PACKAGE_VERSION TAVRIX_BINUTILS_VERSION)
  if(NOT ${version})
    set(${version} "(version not known to this build)")
  endif()
endforeach()
message(STATUS "Windows kit: GCC ${TAVRIX_GCC_RELEASE} (reports ${TAVRIX_GCC_REPORTED}), mingw-w64 "
  "${TAVRIX_MINGW_VERSION}, binutils ${TAVRIX_BINUTILS_VERSION}")
string(REPLACE ";" "\n    " TAVRIX_GLIBC_FILE_LINES "${TAVRIX_GLIBC_FILES}")
# The x64 kit's notice has a part for tavrix.exe.
set(TAVRIX_NOTICE_TOOL "")
if(TAVRIX_KIT_ARCH STREQUAL "x64")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/NOTICE-tool.txt.in ${PROJECT_BINARY_DIR}/kit/NOTICE-tool.txt
    @ONLY)
  file(READ ${PROJECT_BINARY_DIR}/kit/NOTICE-tool.txt TAVRIX_NOTICE_TOOL)
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/NOTICE.txt.in ${PROJECT_BINARY_DIR}/kit/NOTICE.txt @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/REBUILD.txt.in ${PROJECT_BINARY_DIR}/kit/REBUILD.txt @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/kit/NOTICE.txt DESTINATION . COMPONENT runtime)
install(FILES ${PROJECT_BINARY_DIR}/kit/REBUILD.txt DESTINATION source COMPONENT runtime)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in ${PROJECT_BINARY_DIR}/kit/README.txt @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kit/README.txt ${PROJECT_SOURCE_DIR}/packaging/windows/CHANGELOG.txt
  DESTINATION . COMPONENT runtime)
# The sample host, with the CMake file that builds it against the kit.
install(FILES ${PROJECT_SOURCE_DIR}/examples/host.c DESTINATION examples COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/examples/standalone/CMakeLists.txt DESTINATION examples/standalone COMPONENT dev)

# The runtimes' own copyright files, as Debian ships them with the cross
# compiler: the GCC runtime (GPL-3 with the GCC Runtime Library Exception,
# whose text is inside) and mingw-w64's start-up code and helpers.
set(runtime_notices
  /usr/share/doc/gcc-mingw-w64-base/copyright gcc-runtime.txt
  /usr/share/doc/mingw-w64-common/copyright mingw-w64-runtime.txt)
while(runtime_notices)
  list(POP_FRONT runtime_notices from to)
  if(NOT EXISTS ${from})
    message(FATAL_ERROR "The kit ships the runtime's notices from ${from}, which is missing "
      "(scripts/install-deps windows installs it)")
  endif()
  install(FILES ${from} DESTINATION licences RENAME ${to} COMPONENT runtime)
endwhile()

# tavrix.exe and its own third parties, in the x64 kit.
if(TAVRIX_KIT_ARCH STREQUAL "x64")
  set(TAVRIX_KIT_TOOL ${PROJECT_SOURCE_DIR}/build/windows-x64-tools/tools/tavrix.exe CACHE FILEPATH
    "tavrix.exe for the x64 kit (the windows-x64-tools preset builds it)")
  install(CODE "if(NOT EXISTS \"${TAVRIX_KIT_TOOL}\")
    message(FATAL_ERROR \"The x64 kit takes tavrix.exe from ${TAVRIX_KIT_TOOL}, which is missing: \"
      \"build the windows-x64-tools preset first (scripts/windows-kits does both)\")
  endif()" COMPONENT tool)
  install(PROGRAMS ${TAVRIX_KIT_TOOL} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  install(FILES ${TAVRIX_KIT_TOOL}.debug DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT debug)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/notices/tool-third-party.txt DESTINATION licences
    COMPONENT tool)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME TavrixAlg)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME TavrixAlg-${PROJECT_VERSION}-windows-${TAVRIX_KIT_ARCH})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/kit)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Two archives: the kit, and the debugging information beside it, which few
# need and which is larger than the kit.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
# Both under the kit's folder, so that the debug archive unpacks over the kit.
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_ARCHIVE_KIT_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
set(CPACK_ARCHIVE_DEBUG_FILE_NAME ${CPACK_PACKAGE_FILE_NAME}-debug)
include(CPack)
cpack_add_component_group(kit)
cpack_add_component_group(debug)
foreach(component runtime dev tool)
  cpack_add_component(${component} GROUP kit)
endforeach()
cpack_add_component(debug GROUP debug)
