# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Checks the shipped manual page: mandoc's linter finds nothing at the
# level of warnings or worse, and EXIT STATUS names 0 and 1.
# Usage: cmake -DMANDOC=<mandoc> -DPAGE=<xyz.1> -P check_man_page.cmake
cmake_minimum_required(VERSION 3.18...3.31)

include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)

execute_process(COMMAND ${MANDOC} -Tlint -Wwarning ${PAGE} OUTPUT_VARIABLE lint ERROR_VARIABLE lint
                RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT lint STREQUAL "")
  fail("mandoc -Tlint -Wwarning (status ${result}):\n${lint}")
endif()

file(READ ${PAGE} page)
if(NOT page MATCHES "\n\\.SH EXIT STATUS\n(.*)")
  fail("no EXIT STATUS section")
else()
  string(REGEX REPLACE "\n\\.SH .*" "" exit_status "${CMAKE_MATCH_1}")
  foreach(status IN ITEMS 0 1)
    if(NOT exit_status MATCHES "\n\\.B ${status}\n")
      fail("EXIT STATUS does not name status ${status}")
    endif()
  endforeach()
endif()
report_failures(${PAGE} "mandoc -Tlint clean; EXIT STATUS names 0 and 1")
