# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The variables of .ci/run and .ci/lib.sh ($scratch, $keys and the rest)
# are set where .ci/run sources this.
# shellcheck disable=SC2154
# The CI stage fma, which .ci/run sources.

stage_fma() {
  # Where the target has FMA, compilers fuse a*b - c*d unless told not to;
  # these builds show that the arithmetic stays exact there. Their tests need
  # a CPU of level x86-64-v3 (FMA, AVX2) to run.
  if /lib64/ld-linux-x86-64.so.2 --help 2>/dev/null | grep -q 'x86-64-v3 (supported'; then
    echo '== FMA target, g++'
    cached cmake --workflow --preset fma-gcc
    echo '== FMA target, clang++'
    cached cmake --workflow --preset fma-clang
  else
    echo '== skipping the FMA-target builds: this CPU is not x86-64-v3 (no FMA), so their tests cannot run'
  fi
}
