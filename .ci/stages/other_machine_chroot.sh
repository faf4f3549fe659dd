# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The variables of .ci/run and .ci/lib.sh ($scratch, $keys and the rest)
# are set where .ci/run sources this.
# shellcheck disable=SC2154
# The CI stage other_machine_chroot, which .ci/run sources.

# Before the first set, in a whole run: the chroot is made, and this
# machine takes its dpkg.
stage_other_machine_chroot() {
  echo '== the other machine: a chroot of Debian 12, whose dpkg this machine takes'
  other_machine_chroot
}
