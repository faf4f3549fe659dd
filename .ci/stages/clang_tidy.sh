# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The variables of .ci/run and .ci/lib.sh ($scratch, $keys and the rest)
# are set where .ci/run sources this.
# shellcheck disable=SC2154
# The CI stage clang_tidy, which .ci/run sources.

stage_clang_tidy() {
  # Over every source of the default build: the program, the tests and the
  # benchmark. Any finding fails the run. Alone, it configures and builds
  # the default build first, for the compile commands it reads.
  echo '== clang-tidy'
  [ -f build/default/compile_commands.json ] || { cached cmake --preset default && cmake --build --preset default; }
  run-clang-tidy -p build/default -quiet "$PWD/(src|tests|bench)/"
}
