# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Debian 13: every workflow without the release extras (FMA: whether this CPU
# runs the FMA builds' tests). Run by .ci/stages/debian.sh in the chroot,
# with bash -euo pipefail.

cd /root/xyz || exit 1
cmake --version | head -n 1 && g++ --version | head -n 1 && clang++ --version | head -n 1
workflows="default sanitize libcxx aarch64-gcc aarch64-clang windows-clang"
if [ "$FMA" -ne 0 ]; then workflows="$workflows fma-gcc fma-clang"; fi
for preset in $workflows; do
  echo "== Debian 13: $preset"
  cmake --workflow --preset "$preset"
done
for preset in release windows; do
  echo "== Debian 13: $preset without the release extras"
  # The tests that take a minute or more run here, in the release build,
  # beside the stages of the main lane.
  slow=OFF
  [ "$preset" != release ] || slow=ON
  cmake --preset "$preset" -DXYZ_RELEASE_EXTRAS=OFF "-DXYZ_SLOW_TESTS=$slow"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
