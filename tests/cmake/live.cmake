# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# Live tracking: the framing and pacing of raw records as unit tests (in
# tavrix_tool_tests, through the tool's library), and the
# live, emulate and replay --realtime commands driven through real
# pseudo-terminals and loopback sockets (Python), and the live page in a
# headless browser (label "browser").
if(TARGET tavrix)
  include(${PROJECT_SOURCE_DIR}/cmake/PythonTests.cmake)
  # Each case an entry of its own (live_cli.Class.test_name): the cases wait on
  # pacing and timeouts far more than they compute, and run side by side.
  # Generous timeouts: they stop by themselves, and on a busy machine they run
  # several times slower. Page server's hostile clients run under the
  # sanitizers too; the other suites (label whole_program) do not.
  set(live_env "TAVRIX_TOOL=$<TARGET_FILE:tavrix>" "PYTHONPATH=${PROJECT_SOURCE_DIR}/python")
  tavrix_add_python_test(NAME live_cli MODULE test_live_cli DIR ${CMAKE_CURRENT_SOURCE_DIR}/live EACH_TEST
    TIMEOUT 300 LABELS live whole_program ENV ${live_env})
  tavrix_add_python_test(NAME calibrate_live_cli MODULE test_calibrate_live_cli DIR ${CMAKE_CURRENT_SOURCE_DIR}/live
    EACH_TEST TIMEOUT 300 LABELS live whole_program ENV ${live_env})
  tavrix_add_python_test(NAME live_messages_cli MODULE test_live_messages_cli DIR ${CMAKE_CURRENT_SOURCE_DIR}/live
    EACH_TEST TIMEOUT 120 LABELS live whole_program ENV ${live_env})
  # Hostile clients against the page server.
  tavrix_add_python_test(NAME page_server_cli MODULE test_page_server_cli DIR ${CMAKE_CURRENT_SOURCE_DIR}/live
    EACH_TEST TIMEOUT 300 LABELS live ENV ${live_env})
endif()

# The page in the system's headless chromium, driven by playwright-core from
# npm (installed into the build tree from the committed lock file).
find_program(TAVRIX_NODE node)
find_program(TAVRIX_NPM npm)
find_program(TAVRIX_CHROMIUM chromium)
if(TARGET tavrix AND TAVRIX_NODE AND TAVRIX_NPM AND TAVRIX_CHROMIUM)
  # Every page test runs in the same work folder, which shares one npm
  # install: never two at once, and the live page test (which installs) first.
  # The screenshot a test saves, if any, is named by the optional third argument.
  function(tavrix_add_page_test name script)
    add_test(NAME ${name}
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/live/browser/run_browser_test.sh ${CMAKE_CURRENT_BINARY_DIR}/live-browser
        ${script})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS "live;browser;whole_program" RESOURCE_LOCK live-browser-npm
      ENVIRONMENT "TAVRIX_TOOL=$<TARGET_FILE:tavrix>;TAVRIX_CHROMIUM=${TAVRIX_CHROMIUM};TAVRIX_SCREENSHOT=${CMAKE_CURRENT_BINARY_DIR}/live-browser/${ARGN}")
    if(NOT name STREQUAL live_page_browser)
      set_tests_properties(${name} PROPERTIES DEPENDS live_page_browser)
    endif()
  endfunction()
  tavrix_add_page_test(live_page_browser live_page.test.mjs live-view.png)
  # The calibration page.
  tavrix_add_page_test(calibrate_page_browser calibrate_page.test.mjs calibrate-view.png)
  # The start page: a unit's port, tracking into opentrack, the settings file.
  tavrix_add_page_test(start_page_browser start_page.test.mjs)
  # A page of another origin tries the actions of both pages.
  tavrix_add_page_test(foreign_page_browser foreign_page.test.mjs)
elseif(TARGET tavrix)
  message(STATUS "node, npm or chromium missing (scripts/install-deps live): the live page browser test is skipped")
endif()
