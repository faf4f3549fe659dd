# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The variables of .ci/run and .ci/lib.sh ($scratch, $keys and the rest)
# are set where .ci/run sources this.
# shellcheck disable=SC2154
# The CI stage pyflakes, which .ci/run sources.

stage_pyflakes() {
  echo '== pyflakes over every Python file'
  git ls-files -z '*.py' | xargs -0 pyflakes3
}
