# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The variables of .ci/run and .ci/lib.sh ($scratch, $keys and the rest)
# are set where .ci/run sources this.
# shellcheck disable=SC2154
# The CI stage release, which .ci/run sources.

stage_release() {
  echo '== the lock of the Debian packages against the signed archive as it is now'
  PYTHONPATH=tools /usr/bin/python3 -B -m debian_sysroot --lock packaging/debian-lock.toml verify
  # The workflows that the set's builds follow, as CMake reads them.
  cmake --list-presets=all >/dev/null
  first_release_set
}
