# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# What every binary of the Windows kit carries (TavrixAlg.dll,
# libtavrixalg_kalman.dll, tavrix.exe):
#
#  - a version resource, which Explorer's Properties, installers and crash
#    reports read (packaging/windows/version.rc.in);
#  - on 32-bit x86, the NO_SEH flag: an image without it and without a SafeSEH
#    table lets any address in it serve as an exception handler, which
#    Windows' SafeSEH checks exist to refuse. GNU ld cannot write a SafeSEH
#    table, and MinGW's code registers no SEH handler, so NO_SEH is the true
#    statement;
#  - no symbols and no debugging information: the DWARF of the code and of
#    the statically linked runtime goes to a separate FILE.debug beside the
#    binary (objcopy --only-keep-debug), which the binary names through a
#    .gnu_debuglink section. DWARF, because GCC writes nothing else: a PDB
#    needs CodeView, which only clang emits, and the classic chain's bytes
#    are proven with this compiler. gdb, Dr. Mingw's crash reports and
#    llvm-symbolizer read these files; the debug archive of the kit
#    (cmake/WindowsKit.cmake) holds them.

# tavrix_windows_binary(TARGET DESCRIPTION): the above for TARGET, called where
# TARGET is made (a step after its link belongs to its own folder).
function(tavrix_windows_binary target description)
  get_target_property(type ${target} TYPE)
  set(TAVRIX_RC_FILE_TYPE VFT_APP)
  if(type STREQUAL "SHARED_LIBRARY")
    set(TAVRIX_RC_FILE_TYPE VFT_DLL)
  endif()
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  get_target_property(prefix ${target} PREFIX)
  if(prefix STREQUAL "prefix-NOTFOUND")
    set(prefix ${CMAKE_SHARED_LIBRARY_PREFIX})
  endif()
  set(TAVRIX_RC_DESCRIPTION "${description}")
  set(TAVRIX_RC_INTERNAL_NAME ${output_name})
  if(type STREQUAL "SHARED_LIBRARY")
    set(TAVRIX_RC_FILE_NAME ${prefix}${output_name}${CMAKE_SHARED_LIBRARY_SUFFIX})
  else()
    set(TAVRIX_RC_FILE_NAME ${output_name}${CMAKE_EXECUTABLE_SUFFIX})
  endif()
  set(rc ${PROJECT_BINARY_DIR}/version/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})

  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_link_options(${target} PRIVATE -Wl,--no-seh)
  endif()

  # A linked image needs no COFF symbol at all: the loader reads the export,
  # import and base relocation tables, which are sections and stay.
  set(binary $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${binary} ${binary}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${binary}.debug ${binary}
    COMMENT "Debugging information of ${target} into its .debug file"
    VERBATIM)
endfunction()
