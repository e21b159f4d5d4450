# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# Run by tavrix_embed_asset (cmake -P): writes ASSET_OUTPUT, the C++ source
# that holds ASSET_FILE's bytes and its licence notice.

# The notice from a machine-readable (DEP-5) copyright file: the copyright of
# the "Files: *" paragraph, and the text of the licence it names, from the
# stand-alone "License:" paragraph.
file(STRINGS ${ASSET_NOTICE_FROM} lines ENCODING UTF-8)
set(in_main FALSE)
set(copyright "")
set(licence "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Files: \\*$")
    set(in_main TRUE)
  elseif(in_main AND line MATCHES "^Copyright: (.*)$")
    set(copyright "${CMAKE_MATCH_1}")
  elseif(in_main AND line MATCHES "^License: (.*)$")
    set(licence "${CMAKE_MATCH_1}")
    set(in_main FALSE)
  endif()
endforeach()
if(copyright STREQUAL "" OR licence STREQUAL "")
  message(FATAL_ERROR "${ASSET_NOTICE_FROM}: no copyright and licence for \"Files: *\"")
endif()
set(reading FALSE)
set(previous_blank TRUE)
set(text "")
foreach(line IN LISTS lines)
  if(reading)
    if(NOT line MATCHES "^ ")
      break()
    endif()
    string(REGEX REPLACE "^ " "" line "${line}")
    if(line STREQUAL ".")
      set(line "")
    endif()
    string(APPEND text "${line}\n")
  elseif(previous_blank AND line STREQUAL "License: ${licence}")
    set(reading TRUE)
  endif()
  if(line STREQUAL "")
    set(previous_blank TRUE)
  else()
    set(previous_blank FALSE)
  endif()
endforeach()
if(text STREQUAL "")
  message(FATAL_ERROR "${ASSET_NOTICE_FROM}: no text for the licence \"${licence}\"")
endif()
# file(STRINGS) drops empty lines: the paragraphs' separators are the "." lines above.
set(notice "${ASSET_TITLE}\nCopyright ${copyright}\nLicence: ${licence}\n\n${text}")
if(notice MATCHES "\\)NOTICE\"")
  message(FATAL_ERROR "${ASSET_NOTICE_FROM}: the notice holds the source's own delimiter")
endif()

# The bytes, 24 to a line.
file(READ ${ASSET_FILE} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# (CMake's regular expressions have no counted repeats.)
string(REPEAT "0x..," 24 line_of_bytes)
string(REGEX REPLACE "(${line_of_bytes})" "\\1\n" bytes "${bytes}")

file(WRITE ${ASSET_OUTPUT}.new
"// Generated at build time from ${ASSET_FILE}\n// and ${ASSET_NOTICE_FROM}; do not edit.\n"
"#include \"outputs/embedded_asset.hpp\"\n\n"
"namespace tavrix::tool {\n\nnamespace {\n"
"const unsigned char BYTES[${size}] = {\n${bytes}\n};\n}  // namespace\n\n"
"extern const embedded_asset ${ASSET_SYMBOL};\n"
"const embedded_asset ${ASSET_SYMBOL} = {\"${ASSET_TYPE}\", BYTES, sizeof BYTES, R\"NOTICE(${notice})NOTICE\"};\n\n"
"}  // namespace tavrix::tool\n")
file(RENAME ${ASSET_OUTPUT}.new ${ASSET_OUTPUT})
