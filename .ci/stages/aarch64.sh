# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The variables of .ci/run and .ci/lib.sh ($scratch, $keys and the rest)
# are set where .ci/run sources this.
# shellcheck disable=SC2154
# The CI stage aarch64, which .ci/run sources.

stage_aarch64() {
  # On 64-bit ARM every CPU has FMA and both compilers fuse by default; the
  # tests run under qemu.
  echo '== 64-bit ARM, g++, tests under qemu'
  cached cmake --workflow --preset aarch64-gcc
  echo '== 64-bit ARM, clang++, tests under qemu'
  cached cmake --workflow --preset aarch64-clang
}
