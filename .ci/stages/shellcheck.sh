# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The variables of .ci/run and .ci/lib.sh ($scratch, $keys and the rest)
# are set where .ci/run sources this.
# shellcheck disable=SC2154
# The CI stage shellcheck, which .ci/run sources.

stage_shellcheck() {
  # Every shell file of CI and of the tests, the scripts that the chroots
  # run among them; any finding fails the run.
  echo '== shellcheck over every shell file'
  git ls-files -z .ci tests '*.sh' | sort -zu | xargs -0 grep -lZ -m1 -E '^#!.*(ba)?sh|^# shellcheck shell=' |
    xargs -0 shellcheck -x
}
