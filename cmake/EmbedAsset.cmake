# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# tavrix_embed_asset(TARGET <library> SYMBOL <name> FILE <path> TYPE <content type>
#                    NOTICE_FROM <Debian copyright file> TITLE <what it is>)
#
# Builds a file into the program: at build time (so a changed file is picked
# up) FILE becomes a generated C++ source defining
# `const tavrix::tool::embedded_asset SYMBOL` (tools/outputs/embedded_asset.hpp),
# with its bytes, its content type and its licence notice: the copyright line
# of the package's "Files: *" paragraph and the full text of its licence,
# read from the package's machine-readable copyright file. The source is
# added to TARGET.
set(TAVRIX_EMBED_ASSET_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_asset_source.cmake)

function(tavrix_embed_asset)
  cmake_parse_arguments(ASSET "" "TARGET;SYMBOL;FILE;TYPE;NOTICE_FROM;TITLE" "" ${ARGN})
  foreach(required TARGET SYMBOL FILE TYPE NOTICE_FROM TITLE)
    if(NOT ASSET_${required})
      message(FATAL_ERROR "tavrix_embed_asset: ${required} is missing")
    endif()
  endforeach()
  foreach(input ${ASSET_FILE} ${ASSET_NOTICE_FROM})
    if(NOT EXISTS ${input})
      message(FATAL_ERROR "${ASSET_TITLE}: ${input} not found; install the package that holds it "
        "(scripts/install-deps live)")
    endif()
  endforeach()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded_${ASSET_SYMBOL}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DASSET_FILE=${ASSET_FILE} -DASSET_SYMBOL=${ASSET_SYMBOL} -DASSET_TYPE=${ASSET_TYPE}
      -DASSET_NOTICE_FROM=${ASSET_NOTICE_FROM} "-DASSET_TITLE=${ASSET_TITLE}" -DASSET_OUTPUT=${output}
      -P ${TAVRIX_EMBED_ASSET_SCRIPT}
    DEPENDS ${ASSET_FILE} ${ASSET_NOTICE_FROM} ${TAVRIX_EMBED_ASSET_SCRIPT}
    COMMENT "Building ${ASSET_TITLE} into the program"
    VERBATIM)
  target_sources(${ASSET_TARGET} PRIVATE ${output})
endfunction()
