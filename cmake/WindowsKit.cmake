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
#   source/    the complete source the DLLs were built from, glibc's maths files
#              as compiled, and REBUILD.txt (how to rebuild a DLL with a changed
#              copy of them)
#
#   bin/tavrix.exe (x64 kit only), the tool, built by the windows-x64-tools
#   preset, and licences/tool-third-party.txt for what it compiles in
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

# Notices: what each binary holds. The versions are the ones this build used.
execute_process(COMMAND dpkg-query -W -f=\${Version} mingw-w64-common
  OUTPUT_VARIABLE TAVRIX_MINGW_VERSION ERROR_QUIET)
execute_process(COMMAND dpkg-query -W -f=\${Version} gcc-mingw-w64-base
  OUTPUT_VARIABLE TAVRIX_GCC_PACKAGE_VERSION ERROR_QUIET)
if(NOT TAVRIX_MINGW_VERSION)
  set(TAVRIX_MINGW_VERSION "(version not known to this build)")
endif()
if(NOT TAVRIX_GCC_PACKAGE_VERSION)
  set(TAVRIX_GCC_PACKAGE_VERSION "(version not known to this build)")
endif()
string(REPLACE ";" "\n    " TAVRIX_GLIBC_FILE_LINES "${TAVRIX_GLIBC_FILES}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/NOTICE.txt.in ${PROJECT_BINARY_DIR}/kit/NOTICE.txt @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/REBUILD.txt.in ${PROJECT_BINARY_DIR}/kit/REBUILD.txt @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/kit/NOTICE.txt DESTINATION . COMPONENT runtime)
install(FILES ${PROJECT_BINARY_DIR}/kit/REBUILD.txt DESTINATION source COMPONENT runtime)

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
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/notices/tool-third-party.txt DESTINATION licences
    COMPONENT tool)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME TavrixAlg)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME TavrixAlg-${PROJECT_VERSION}-windows-${TAVRIX_KIT_ARCH})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/kit)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
