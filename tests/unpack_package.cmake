# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Unpacks PACKAGE afresh into INTO, where the tests after it run the
# shipped program. What the package holds is checked by tests/release.
# Usage: cmake -DPACKAGE=<archive> -DINTO=<dir> -P unpack_package.cmake
cmake_minimum_required(VERSION 3.18...3.31)
file(REMOVE_RECURSE ${INTO})
file(MAKE_DIRECTORY ${INTO})
file(ARCHIVE_EXTRACT INPUT ${PACKAGE} DESTINATION ${INTO})
