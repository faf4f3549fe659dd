# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Debian 11: the README's build and run and its test command for CMake
# 3.18, word for word, as .ci/stages/debian.sh reads them from the README
# (BUILD_AND_RUN, TEST_COMMAND); GoogleTest built from its sources; the
# release extras refused. Run in the chroot, with bash -euo pipefail.

cd /root/xyz || exit 1
cmake --version | head -n 1 && g++ --version | head -n 1
echo "$BUILD_AND_RUN"
{ eval "$BUILD_AND_RUN"; } 2>&1 | tee build.log
if grep "warning:" build.log; then exit 1; fi
echo "== Debian 11: the README test command for CMake 3.18, word for word"
echo "$TEST_COMMAND"
eval "$TEST_COMMAND"

echo "== Debian 11: GoogleTest built from its sources"
cmake -S . -B build-gtest-src -DXYZ_GOOGLETEST_SOURCE_DIR=/usr/src/googletest \
      -DXYZ_REQUIRE_TEST_DEPENDENCIES=ON -DCMAKE_CXX_FLAGS=-Werror
cmake --build build-gtest-src -j "$(nproc)"
(cd build-gtest-src && ctest --output-on-failure --no-tests=error)

echo "== Debian 11: the release extras stop at configure, saying why"
if cmake -S . -B build-release -DXYZ_RELEASE_EXTRAS=ON >release.log 2>&1; then exit 1; fi
tr -s " \n" "  " <release.log | grep "XYZ_RELEASE_EXTRAS needs CMake 3.25 or newer"
