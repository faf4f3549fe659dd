# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Unpacks PACKAGE afresh into INTO, where the tests after it run the
# shipped program. What the package holds is checked by tests/release.
# Usage: cmake -DPACKAGE=<archive> -DINTO=<dir> -P unpack_package.cmake
cmake_minimum_required(VERSION 3.18...3.31)
file(REMOVE_RECURSE ${INTO})
file(MAKE_DIRECTORY ${INTO})
# In a child under a UTF-8 locale: CMake's own extraction, in the C locale
# that the builds run their tools in, extracts nothing into a folder whose
# path has a letter beyond ASCII, and says nothing.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${CMAKE_COMMAND} -E tar xf ${PACKAGE}
                WORKING_DIRECTORY ${INTO} COMMAND_ERROR_IS_FATAL ANY)
file(GLOB unpacked ${INTO}/*)
if(NOT unpacked)
  message(FATAL_ERROR "${PACKAGE}: nothing unpacked into ${INTO}")
endif()
