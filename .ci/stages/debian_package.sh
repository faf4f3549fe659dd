# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The variables of .ci/run and .ci/lib.sh ($scratch, $keys and the rest)
# are set where .ci/run sources this.
# shellcheck disable=SC2154
# The CI stage debian_package, which .ci/run sources.

stage_debian_package() {
  # This machine's architecture's Debian package as users install it, on
  # Debian 11, 12 and 13: apt-get install with man-db there, xyz from PATH,
  # man -w, dpkg --verify, and apt-get purge, after which none of its files
  # is left. It is the release stage's set's; made here if it is not there.
  source .ci/debian-chroot
  local deb release architecture
  read -r _ _ architecture < <(native_platform)
  [ -d "$scratch/one/build/release-set" ] || first_release_set
  deb=$(ls "$scratch"/one/build/release-set/xyz_*-1_"$architecture".deb)
  for release in bullseye bookworm trixie; do
    if ! debian_served "$release"; then
      echo "== skipping $release: Debian's archive no longer serves it"
      continue
    fi
    debian_chroot "$release" man-db
    cp "$deb" tests/debian_install.sh "$debian_cache/$release/root/"
    debian_run "$release" "bash /root/debian_install.sh /root/$(basename "$deb")"
    rm -f "$debian_cache/$release/root/$(basename "$deb")" "$debian_cache/$release/root/debian_install.sh"
  done
}
