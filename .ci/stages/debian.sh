# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The variables of .ci/run and .ci/lib.sh ($scratch, $keys and the rest)
# are set where .ci/run sources this.
# shellcheck disable=SC2154
# The CI stage debian, which .ci/run sources.

stage_debian() {
  # The same sources on the Debian releases before and after this one, each
  # with its own compilers, CMake and GoogleTest. A release that Debian's
  # archive no longer serves is skipped.
  source .ci/debian-chroot
  # The compiler cache of each chroot lies in it, and is kept with it.
  local chroot_cached=(CCACHE_DIR=/root/.ccache "${through_ccache[@]}")
  x86_64_v3=$(/lib64/ld-linux-x86-64.so.2 --help 2>/dev/null | grep -c 'x86-64-v3 (supported' || true)

  # Debian 11's ctest runs the README's test command, word for word, with
  # as many tests at once as the test presets run.
  echo '== Debian 11: the README build and test commands, with CMake 3.18 and g++ 10'
  local build_and_run test_command
  build_and_run=$(readme_command 'build and run it with:')
  test_command=$(readme_command 'with CMake 3.18 to 3.24, this runs the
same tests:')
  if debian_served bullseye; then
    debian_chroot bullseye cmake make g++ libgtest-dev googletest valgrind ccache
    debian_copy_source bullseye
    debian_run bullseye "$(<.ci/chroot/debian-11.sh)" "${chroot_cached[@]}" \
      "CTEST_PARALLEL_LEVEL=$test_jobs" "BUILD_AND_RUN=$build_and_run" "TEST_COMMAND=$test_command"
  else
    echo "== skipping Debian 11: Debian's archive no longer serves bullseye"
  fi

  echo '== Debian 13: every build without the release extras, with CMake 3.31, g++ 14 and clang++ 19'
  if debian_served trixie; then
    debian_chroot trixie cmake ninja-build g++ clang libgtest-dev libgmock-dev libbenchmark-dev \
                  googletest valgrind g++-mingw-w64-i686 wine wine32:i386 g++-aarch64-linux-gnu \
                  qemu-user libc++-dev libc++abi-dev ccache
    debian_copy_source trixie
    debian_run trixie "$(<.ci/chroot/debian-13.sh)" FMA="$x86_64_v3" "${chroot_cached[@]}"
  else
    echo "== skipping Debian 13: Debian's archive no longer serves trixie"
  fi
}
