# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# The live page's assets, built into a library of their own that the program
# and the tests link. three.js comes from Debian's libjs-three at build time
# (the browser build, one file), with the notice its Expat licence asks for.
include(${PROJECT_SOURCE_DIR}/cmake/EmbedAsset.cmake)
add_library(tavrix_page_assets STATIC)
target_include_directories(tavrix_page_assets PUBLIC ${PROJECT_SOURCE_DIR}/tools)
tavrix_embed_asset(TARGET tavrix_page_assets SYMBOL THREE_MIN_JS
  FILE /usr/share/javascript/three/three.min.js
  TYPE "application/javascript"
  NOTICE_FROM /usr/share/doc/libjs-three/copyright
  TITLE "three.js (Debian package libjs-three)")
