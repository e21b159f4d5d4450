# The Windows DLLs carry their own sin, cos, sincos, atan, atan2, asin and
# acos (windows_maths.c): glibc's double-precision implementations, the same
# code the 64-bit Linux builds call, compiled with SSE2 arithmetic. Their
# sources come from Debian's glibc-source package (scripts/install-deps
# windows), unpacked into the build tree at configure time; glibc_shim/
# stands in for glibc's internal headers.
set(TAVRIX_GLIBC_SOURCE_TARBALL "" CACHE FILEPATH "glibc source tarball (Debian glibc-source: /usr/src/glibc/glibc-*.tar.xz)")
if(NOT TAVRIX_GLIBC_SOURCE_TARBALL)
  file(GLOB tarballs /usr/src/glibc/glibc-*.tar.xz)
  list(SORT tarballs)
  list(POP_BACK tarballs tarball)
  set(TAVRIX_GLIBC_SOURCE_TARBALL "${tarball}" CACHE FILEPATH "" FORCE)
endif()
if(NOT EXISTS "${TAVRIX_GLIBC_SOURCE_TARBALL}")
  message(FATAL_ERROR "The Windows builds take their maths from glibc's sources: install Debian's "
    "glibc-source (scripts/install-deps windows) or set TAVRIX_GLIBC_SOURCE_TARBALL")
endif()

string(REGEX REPLACE "^.*/(glibc-[0-9.]+)\\.tar\\.xz$" "\\1" glibc_release "${TAVRIX_GLIBC_SOURCE_TARBALL}")
set(glibc_maths_dir ${PROJECT_BINARY_DIR}/${glibc_release}/sysdeps/ieee754/dbl-64)
if(NOT EXISTS ${glibc_maths_dir}/s_sin.c)
  message(STATUS "Unpacking the double-precision maths of ${glibc_release}")
  execute_process(
    COMMAND tar -xJf ${TAVRIX_GLIBC_SOURCE_TARBALL} -C ${PROJECT_BINARY_DIR}
      ${glibc_release}/sysdeps/ieee754/dbl-64 ${glibc_release}/COPYING.LIB
    RESULT_VARIABLE unpacked)
  if(NOT unpacked EQUAL 0 OR NOT EXISTS ${glibc_maths_dir}/s_sin.c)
    message(FATAL_ERROR "Could not unpack the maths sources from ${TAVRIX_GLIBC_SOURCE_TARBALL}")
  endif()
endif()

add_library(tavrix_windows_maths OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/windows_maths.c
  ${glibc_maths_dir}/s_sin.c
  ${glibc_maths_dir}/s_sincos.c
  ${glibc_maths_dir}/sincostab.c
  ${glibc_maths_dir}/branred.c
  ${glibc_maths_dir}/s_atan.c
  ${glibc_maths_dir}/e_atan2.c
  ${glibc_maths_dir}/e_asin.c)
target_include_directories(tavrix_windows_maths PRIVATE ${CMAKE_CURRENT_LIST_DIR}/glibc_shim ${glibc_maths_dir})
# glibc's sources are C with GNU extensions; they are used as they are.
set_target_properties(tavrix_windows_maths PROPERTIES C_STANDARD 11 C_EXTENSIONS ON)
target_compile_options(tavrix_windows_maths PRIVATE -O2 -w)
target_sources(tavrixalg PRIVATE $<TARGET_OBJECTS:tavrix_windows_maths>)
if(TARGET tavrixalg_kalman)
  target_sources(tavrixalg_kalman PRIVATE $<TARGET_OBJECTS:tavrix_windows_maths>)
endif()
install(FILES ${PROJECT_BINARY_DIR}/${glibc_release}/COPYING.LIB DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/TavrixAlg
  RENAME COPYING.maths COMPONENT runtime)
