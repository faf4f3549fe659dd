# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Checks that every package name in the README (xyz-<version>-...) names
# the project's version, and that CHANGELOG.md has an entry for it or an
# Unreleased one above all others.
# Usage: cmake -DSOURCE_DIR=<dir> -DVERSION=<version> -P check_versions.cmake
cmake_minimum_required(VERSION 3.18...3.31)

include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)

file(READ ${SOURCE_DIR}/README.md readme)
# Packages are xyz-<version>-...; the build record is xyz_<version>.buildinfo.
string(REGEX MATCHALL "xyz[-_][0-9]+\\.[0-9]+\\.[0-9]+" named "${readme}")
string(REPLACE "xyz_" "xyz-" named "${named}")
list(LENGTH named count)
if(count EQUAL 0)
  fail("the README names no package")
endif()
list(REMOVE_DUPLICATES named)
if(NOT named STREQUAL "xyz-${VERSION}")
  fail("the README names ${named}, not only xyz-${VERSION}")
endif()
file(STRINGS ${SOURCE_DIR}/CHANGELOG.md first_entry REGEX "^## \\[" LIMIT_COUNT 1)
if(NOT first_entry MATCHES "^## \\[(Unreleased|${VERSION})\\]")
  fail("the CHANGELOG's first entry is ${first_entry}, not ${VERSION} or Unreleased")
endif()
report_failures("versions" "the README names xyz-${VERSION} ${count} times; ${first_entry}")
