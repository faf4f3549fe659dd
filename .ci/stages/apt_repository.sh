# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The variables of .ci/run and .ci/lib.sh ($scratch, $keys and the rest)
# are set where .ci/run sources this.
# shellcheck disable=SC2154
# The CI stage apt_repository, which .ci/run sources.

stage_apt_repository() {
  # The release set's apt repository, served over HTTP on 127.0.0.1 in a
  # network of its own, to apt on Debian 11, 12 and 13: the README's
  # commands, install, run, remove; apt upgrade from the previous version
  # installed from its .deb and from the previous repository; the other
  # architectures' packages downloaded; and each tampered repository
  # refused, in apt's own words, and failed by the checks of what ships.
  # The set is the release stage's, made here if it is not there.
  source .ci/debian-chroot
  throwaway_keys
  local set=$scratch/one/build/release-set
  [ -d "$set/apt" ] || first_release_set
  local version previous
  version=$(sed -n 's/^Version: //p' "$set"/apt/dists/*/main/binary-amd64/Packages)
  # The previous release, as the changelog's first numbered heading names it.
  previous=$(sed -n 's/^## \[\([0-9][0-9.]*\)\].*/\1/p' CHANGELOG.md | head -n 1)-1
  local variants=$scratch/apt-variants
  rm -rf "$variants"
  PYTHONPATH=tools /usr/bin/python3 -B tests/apt_repository/variants.py --set "$set" --keys "$keys" --key "$key" \
    --previous "$previous" --out "$variants"

  echo '== the checks of what ships fail on each tampered repository'
  local variant tampered=$scratch/apt-tampered
  for variant in packages-changed release-changed other-key unsigned; do
    rm -rf "$tampered" && cp -r "$set" "$tampered" && rm -rf "$tampered/apt" && cp -r "$variants/$variant" "$tampered/apt"
    if /usr/bin/python3 -B -m pytest -q -p no:cacheprovider tests/release/test_apt_repository.py \
         "--release-dir=$tampered" "--release-keys=$keys" >"$scratch/apt-$variant.log" 2>&1; then
      echo "the checks of what ships passed the repository $variant" >&2
      return 1
    fi
    echo "$variant: $(tail -n 1 "$scratch/apt-$variant.log")"
  done

  local release root
  for release in bullseye bookworm trixie; do
    if ! debian_served "$release"; then
      echo "== skipping $release: Debian's archive no longer serves it"
      continue
    fi
    debian_chroot "$release"
    root=$debian_cache/$release
    rm -rf "$root/srv/www" "$root/srv/xyz-apt"
    mkdir -p "$root/srv/www" "$root/srv/xyz-apt"
    cp -r "$variants" "$root/srv/xyz-apt/variants"
    cp "$keys" "$root/srv/xyz-apt/KEYS"
    cp tests/apt_repository/apt_check.sh "$root/srv/xyz-apt/"
    # No network but loopback: the server, at the URL that xyz.sources
    # names, serves the chroot's /srv/www.
    unshare -n bash .ci/chroot/apt-served.sh "$root" "$release" "$version" | grep -v '^(Reading database'
    rm -rf "$root/srv/www" "$root/srv/xyz-apt"
  done
}
