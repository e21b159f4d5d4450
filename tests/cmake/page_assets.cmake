# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# The live page's assets as built into the program.
target_link_libraries(tavrix_tool_tests PRIVATE tavrix_page_assets)
target_compile_definitions(tavrix_tool_tests PRIVATE TAVRIX_THREE_JS_FILE="/usr/share/javascript/three/three.min.js")
