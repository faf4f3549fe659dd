#!/bin/bash
# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# apt against the release's repository, on a Debian system (CI runs it as
# root in a chroot of each Debian release, with no network but loopback,
# and the repositories that variants.py made served at the URL that
# xyz.sources names, from the folder /srv/www/apt):
#
#   tests/apt_repository/apt_check.sh VARIANTS KEYS VERSION
#
# adds the repository as the README says, installs, runs xyz, removes it;
# upgrades from the previous version installed from its .deb, and from
# the previous repository; installs the other architectures' packages
# with --download-only; and shows that apt refuses each tampered
# repository, quoting what apt says.
set -euo pipefail
variants=$1 keys=$2 version=$3
fail() { echo "apt_check: $*" >&2; exit 1; }
step() { echo "\$ $*"; "$@"; }
. /etc/os-release
echo "== $PRETTY_NAME: apt $(dpkg-query -W -f '${Version}' apt)"

# Only this repository's sources while the test runs; the system's come back.
aside=$(mktemp -d)
cleanup() {
  rm -rf /srv/www/apt /etc/apt/sources.list.d/xyz.sources /etc/apt/keyrings/xyz.asc /etc/apt/apt.conf.d/90xyz-test
  find "$aside" -mindepth 1 -maxdepth 1 -name '*.list' -exec mv -t /etc/apt/ {} + 2>/dev/null || true
  [ ! -d "$aside/sources.list.d" ] || cp -a "$aside/sources.list.d/." /etc/apt/sources.list.d/
  rm -rf "$aside" /var/lib/apt/lists/*
}
trap cleanup EXIT
[ ! -e /etc/apt/sources.list ] || mv /etc/apt/sources.list "$aside/"
mkdir "$aside/sources.list.d"
find /etc/apt/sources.list.d -mindepth 1 -maxdepth 1 -exec mv -t "$aside/sources.list.d" {} +
# The README's apt commands ask before they change anything.
echo 'APT::Get::Assume-Yes "true";' >/etc/apt/apt.conf.d/90xyz-test

# Each repository served is newer than the one before, as a publisher's
# upload is: the server answers apt's If-Modified-Since by the files' times.
served=0
serve() { # VARIANT
  rm -rf /srv/www/apt
  cp -r "$variants/$1" /srv/www/apt
  served=$((served + 1))
  find /srv/www/apt -exec touch -d "@$(($(date +%s) - 86400 + served * 60))" {} +
}
installed() { dpkg-query -W -f '${Version}' xyz 2>/dev/null || true; }
fresh_lists() { rm -rf /var/lib/apt/lists/*; }

echo "== the README's commands, with the key file and the release's apt/xyz.sources"
fresh_lists
serve good
work=$(mktemp -d)
cp "$keys" "$work/KEYS"
mkdir "$work/apt" && cp /srv/www/apt/xyz.sources "$work/apt/"
(cd "$work" && while IFS= read -r line; do
   [ -n "$line" ] || continue
   echo "\$ $line"
   bash -euo pipefail -c "${line//sudo /}"
 done <"$variants/readme")
[ "$(installed)" = "$version" ] || fail "the README's commands installed '$(installed)', not $version"
echo '$ echo 1 2 3 | xyz'
out=$(echo 1 2 3 | xyz 2>/dev/null)
echo "$out"
[ "$out" = "0 0 0" ] || fail "xyz wrote '$out'"
step apt-get remove -y xyz
[ -z "$(installed)" ] || fail "xyz is still installed"

echo "== the previous version, installed from its .deb, upgraded by apt upgrade"
cp "$variants/previous.deb" "$work/"
step apt-get install -y "$work/previous.deb"
previous=$(installed)
step apt-get update
step apt-get upgrade -y
[ "$(installed)" = "$version" ] || fail "apt upgrade left $(installed), not $version"
echo "upgraded: $previous to $version"
step apt-get remove -y xyz

echo "== the previous repository, then this one published over it: apt upgrade"
serve previous
fresh_lists
step apt-get update
step apt-get install -y xyz
[ "$(installed)" = "$previous" ] || fail "the previous repository installed $(installed)"
serve good
step apt-get update
step apt-get upgrade -y
[ "$(installed)" = "$version" ] || fail "apt upgrade left $(installed), not $version"
step apt-get remove -y xyz

echo "== the older repository served after this one was seen"
serve previous
status=0
apt-get update >"$work/older.log" 2>&1 || status=$?
sed 's/^/  | /' "$work/older.log"
echo "apt-get update exited $status"
# apt keeps the index of the newer Release it has: the older one's Date
# is earlier, so apt takes it for no update, and says nothing.
policy=$(apt-cache policy xyz | sed -n 's/^ *Candidate: //p')
echo "candidate after it: $policy"
[ "$policy" = "$version" ] || fail "after the older repository, apt would install $policy, not $version"

echo "== the other architectures' packages, downloaded"
serve good
fresh_lists
# shellcheck disable=SC2013 # the field is one line of words
for architecture in $(sed -n 's/^Architectures: //p' /srv/www/apt/dists/*/Release); do
  [ "$architecture" != "$(dpkg --print-architecture)" ] || continue
  dpkg --add-architecture "$architecture"
done
step apt-get update
# shellcheck disable=SC2013 # the field is one line of words
for architecture in $(sed -n 's/^Architectures: //p' /srv/www/apt/dists/*/Release); do
  rm -f /var/cache/apt/archives/xyz_*.deb
  step apt-get install -y --download-only "xyz:$architecture"
  cmp /var/cache/apt/archives/xyz_*_"$architecture".deb /srv/www/apt/pool/main/x/xyz/xyz_*_"$architecture".deb
  echo "xyz:$architecture: the repository's package, downloaded whole"
  [ "$architecture" = "$(dpkg --print-architecture)" ] || dpkg --remove-architecture "$architecture"
done
rm -f /var/cache/apt/archives/xyz_*.deb

# Each tampered repository: apt-get update must fail or warn, naming the
# fault in its own words (PATTERN), and leave no package of it to install.
refused() { # VARIANT PATTERN
  serve "$1"
  fresh_lists
  local status=0
  apt-get update >"$work/$1.log" 2>&1 || status=$?
  echo "== $1: apt-get update exited $status, saying:"
  grep -E '^(E|W|Err):|^  ' "$work/$1.log" | sed 's/^/  | /'
  grep -Eq "$2" "$work/$1.log" || fail "$1: apt did not say /$2/"
  local candidate
  candidate=$(apt-cache policy xyz | sed -n 's/^ *Candidate: //p')
  [ -z "$candidate" ] || [ "$candidate" = "(none)" ] || fail "$1: apt would install xyz $candidate"
  if apt-get install -y xyz >"$work/$1.install.log" 2>&1; then fail "$1: apt installed xyz"; fi
  echo "and apt-get install xyz fails: $(grep '^E:' "$work/$1.install.log" | head -n 1)"
}
refused packages-changed 'Hash Sum mismatch|unexpected size'
refused release-changed 'BADSIG|has been manipulated'
refused other-key 'NO_PUBKEY|public key is not available|[Mm]issing key'
refused unsigned 'is not signed'
echo "apt refused every tampered repository"
