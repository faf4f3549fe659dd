# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Checks that `cmake --install BUILD_DIR --prefix PREFIX` lays out exactly
# the files of the package layout, and nothing else; the third-party notices
# only with the release extras (NOTICES=ON).
# Usage: cmake -DBUILD_DIR=... -DPREFIX=... -DLAYOUT=linux|windows -DNOTICES=ON|OFF
#              -P check_install.cmake
cmake_minimum_required(VERSION 3.18...3.31)

include(${CMAKE_CURRENT_LIST_DIR}/package_layout.cmake)
set(expected "")
set(expected_top "")
foreach(entry IN LISTS layout_files)
  string(REGEX REPLACE "^[^ ]+ " "" path "${entry}")
  list(APPEND expected "${path}")
  string(REGEX REPLACE "/.*" "" top "${path}")
  list(APPEND expected_top "${top}")
endforeach()
list(REMOVE_DUPLICATES expected_top)
list(SORT expected)
list(SORT expected_top)

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed: ${result}")
endif()
file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed\n  ${installed}\nnot\n  ${expected}")
endif()
file(GLOB top RELATIVE ${PREFIX} LIST_DIRECTORIES true ${PREFIX}/*)
list(SORT top)
if(NOT top STREQUAL expected_top)
  message(FATAL_ERROR "the top of the prefix holds\n  ${top}\nnot\n  ${expected_top}")
endif()
message(STATUS "installed: ${installed}")
