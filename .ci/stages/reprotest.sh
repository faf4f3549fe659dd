# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The variables of .ci/run and .ci/lib.sh ($scratch, $keys and the rest)
# are set where .ci/run sources this.
# shellcheck disable=SC2154
# The CI stage reprotest, which .ci/run sources.

stage_reprotest() {
  # Debian's reproducibility harness on this machine's own release platform
  # (its row's Debian architecture is this machine's): what it ships,
  # built twice from a fresh clone, the second time under every variation
  # that runs here, all but user_group (docs/developing.md says why, and
  # lists them), with a French locale made here. Any difference fails,
  # with diffoscope's report.
  local name preset architecture
  read -r name preset architecture < <(native_platform)
  echo "== reprotest: the $name release ($preset) under every variation"
  local downloads=${XDG_CACHE_HOME:-$HOME/.cache}/xyz/debian
  mkdir -p "$scratch/locales"
  localedef -i fr_FR -f UTF-8 "$scratch/locales/fr_FR.UTF-8"
  local artifacts=("build/$preset/xyz-*-$name.tar.gz" "build/$preset/xyz-*-$name.cdx.json"
                   "build/$preset/xyz-*-$name.vex.cdx.json" "build/$preset/xyz_*_$architecture.deb"
                   "build/$preset/xyz_*_$architecture.cdx.json" "build/$preset/xyz_*_$architecture.vex.cdx.json"
                   "build/$preset/THIRD-PARTY-NOTICES" "build/$preset/debian/copyright")
  git clone -q "$PWD" "$scratch/reprotest-source"
  # Both builds in a folder whose path has a letter beyond ASCII, where
  # reprotest makes its trees: a space there breaks reprotest's own
  # protocol with its testbed, so the reproducible stage's second set
  # takes the path with a space.
  mkdir "$scratch/reprotest-josé"
  (
    cd "$scratch/reprotest-source" || exit 1
    export LOCPATH=$scratch/locales TMPDIR=$scratch/reprotest-josé
    reprotest --vary=+all,-user_group --vary=locales.locale=fr_FR.UTF-8 \
              --store-dir="$scratch/reprotest-store" \
              -c "cmake --preset $preset -DXYZ_DOWNLOAD_DIR=$downloads >/dev/null &&
                  cmake --build --preset $preset --target xyz_notices && cpack --preset $preset" \
              . "${artifacts[*]}"
  )
}
