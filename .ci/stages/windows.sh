# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The variables of .ci/run and .ci/lib.sh ($scratch, $keys and the rest)
# are set where .ci/run sources this.
# shellcheck disable=SC2154
# The CI stage windows, which .ci/run sources.

stage_windows() {
  # This workflow packages before it tests. Its package is unsigned and
  # compared with nothing, so it takes the compiler cache; the release
  # set's Windows build, which is compared, compiles afresh.
  echo '== 32-bit Windows, tests under Wine'
  cached cmake --workflow --preset windows
}
