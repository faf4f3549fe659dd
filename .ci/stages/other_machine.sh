# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The variables of .ci/run and .ci/lib.sh ($scratch, $keys and the rest)
# are set where .ci/run sources this.
# shellcheck disable=SC2154
# The CI stage other_machine, which .ci/run sources.

stage_other_machine() {
  # The Linux packages, built here and on a fresh Debian 12 whose installed
  # C library differs from this machine's (a debootstrap of bookworm has no
  # security updates), must be the same bytes: they are built against the
  # locked packages, not the machine's.
  source .ci/debian-chroot
  echo '== the Linux packages built on another Debian 12, with another libc6-dev, compared'
  if ! debian_served bookworm; then
    echo "== skipping it: Debian's archive no longer serves bookworm"
    return
  fi
  other_machine_chroot
  debian_copy_source bookworm
  # Here, the packages of the release stage's set, with its settings; made
  # here if it is not there.
  local here=$scratch/one host_libc chroot_libc presets
  presets=$(platforms --layout linux preset | tr '\n' ' ')
  linux_packages="
    for preset in $presets; do
      cmake --preset \$preset -DXYZ_SBOM_CONTACT=releases@example.org >/dev/null
      cmake --build --preset \$preset --target xyz xyz_notices >/dev/null
      cpack --preset \$preset >/dev/null
    done"
  if [ ! -d "$here/build/release-set" ]; then
    here=$scratch/here
    rm -rf "$here" && mkdir -p "$here" && git archive --format=tar HEAD | tar -x -C "$here"
    (cd "$here" && bash -euo pipefail -c "$linux_packages")
  fi
  debian_run bookworm "cd /root/xyz && $linux_packages"
  host_libc=$(dpkg-query -W -f '${Version}' libc6-dev)
  # shellcheck disable=SC2016 # dpkg-query's own field, not the shell's
  chroot_libc=$(chroot "$debian_cache/bookworm" dpkg-query -W -f '${Version}' libc6-dev)
  echo "libc6-dev installed: $host_libc here, $chroot_libc on the other machine"
  local name preset architecture f one compared=0
  while IFS=$'\t' read -r name preset architecture; do
    for f in "$preset/xyz-*-$name.tar.gz" "$preset/xyz-*-$name.cdx.json" "$preset/xyz-*-$name.vex.cdx.json" \
             "$preset/xyz_*-1_$architecture.deb" "$preset/xyz_*-1_$architecture.cdx.json" \
             "$preset/xyz_*-1_$architecture.vex.cdx.json"; do
      for one in "$here"/build/$f; do
        cmp "$one" "$debian_cache/bookworm/root/xyz/build/${one#"$here"/build/}"
        sha256sum "$one"
        compared=$((compared + 1))
      done
    done
  done < <(platforms --layout linux name preset debian_architecture)
  test "$compared" -ge 4
  echo "the $compared files of both machines are byte-identical"
}
