# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The variables of .ci/run and .ci/lib.sh ($scratch, $keys and the rest)
# are set where .ci/run sources this.
# shellcheck disable=SC2154
# The CI stage windows_clang, which .ci/run sources.

stage_windows_clang() {
  echo '== 32-bit Windows with clang++, tests under Wine'
  cached cmake --workflow --preset windows-clang
}
