# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The variables of .ci/run and .ci/lib.sh ($scratch, $keys and the rest)
# are set where .ci/run sources this.
# shellcheck disable=SC2154
# The CI stage plain, which .ci/run sources.

stage_plain() {
  # A user's build: no preset, another generator, and no Debian tool. Every
  # call to dpkg-query fails, as where there is none.
  echo '== plain build: no preset, Unix Makefiles, dpkg-query hidden'
  mkdir "$scratch/hidden"
  printf '#!/bin/sh\necho "dpkg-query is hidden here" >&2\nexit 127\n' >"$scratch/hidden/dpkg-query"
  chmod +x "$scratch/hidden/dpkg-query"
  (
    export PATH="$scratch/hidden:$PATH"
    cmake -S . -B "$scratch/plain" -G 'Unix Makefiles' -DXYZ_REQUIRE_TEST_DEPENDENCIES=ON \
          -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    cmake --build "$scratch/plain" -j "$(nproc)"
    ctest --test-dir "$scratch/plain" --output-on-failure --no-tests=error -j "$test_jobs"

    echo '== plain build without GoogleTest: the program builds, the tests are off'
    cmake -S . -B "$scratch/plain-no-gtest" -G 'Unix Makefiles' -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
          -DCMAKE_COMPILE_WARNING_AS_ERROR=ON | tee "$scratch/no-gtest.log"
    grep -q -- '-- The tests are off: GoogleTest was not found' "$scratch/no-gtest.log"
    cmake --build "$scratch/plain-no-gtest" -j "$(nproc)"
    test -x "$scratch/plain-no-gtest/xyz"

    echo '== a release preset without dpkg-query stops at configure, saying why'
    if cmake --preset release -B "$scratch/release-no-dpkg" >"$scratch/no-dpkg.log" 2>&1; then
      echo 'the release preset configured without dpkg-query' >&2
      exit 1
    fi
    tr -s ' \n' '  ' <"$scratch/no-dpkg.log" | grep -q 'so releases are made on Debian or Ubuntu'
    ! grep -q 'Build files have been written' "$scratch/no-dpkg.log"
  )
}
