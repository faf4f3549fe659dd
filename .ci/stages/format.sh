# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The variables of .ci/run and .ci/lib.sh ($scratch, $keys and the rest)
# are set where .ci/run sources this.
# shellcheck disable=SC2154
# The CI stage format, which .ci/run sources.

stage_format() {
  echo '== formatting'
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
}
