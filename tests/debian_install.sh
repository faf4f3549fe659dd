#!/bin/bash
# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# Installs the Debian package as a user does, on a Debian system with
# man-db (CI runs it as root in a chroot of each Debian release), then runs
# xyz from PATH with input and with none, finds its manual page, verifies
# its files, purges it, and fails if any of its files is left.
#
#   tests/debian_install.sh xyz_<version>-1_<architecture>.deb
set -euo pipefail
deb=$(realpath "$1")
step() { echo "\$ $*"; "$@"; }
fail() { echo "debian_install: $*" >&2; exit 1; }

. /etc/os-release
echo "== $PRETTY_NAME"
cd "$(dirname "$deb")"
step apt-get install -y "./$(basename "$deb")"
# shellcheck disable=SC2016 # dpkg-query's own fields, not the shell's
step dpkg-query -W -f='${Package} ${Version} ${Architecture} ${db:Status-Abbrev}\n' xyz

[ "$(command -v xyz)" = /usr/bin/xyz ] || fail "xyz on PATH is $(command -v xyz), not /usr/bin/xyz"
for input in "1 2 3" ""; do
  echo "\$ printf '%s' '$input' | xyz"
  status=0
  out=$(printf '%s' "$input" | xyz 2>"$HOME/xyz.err") || status=$?
  echo "$out"
  sed 's/^/(stderr) /' "$HOME/xyz.err"
  echo "(exit status $status)"
  { [ "$out" = "0 0 0" ] && [ "$status" -eq 0 ]; } || fail "xyz wrote '$out' and exited $status"
  grep -q PAUSE "$HOME/xyz.err" || fail "the shell did not say that PAUSE failed"
done

echo "\$ man -w xyz"
page=$(man -w xyz)
echo "$page"
[ "$page" = /usr/share/man/man1/xyz.1.gz ] || fail "man -w found $page"
step dpkg --verify xyz || fail "dpkg --verify found changed files"

mapfile -t files < <(dpkg-query -L xyz)
step apt-get purge -y xyz
left=()
for path in "${files[@]}"; do
  # Folders that other packages share (/usr, /usr/bin) stay; the package's
  # own files and its documentation folder must go.
  if [ -e "$path" ] && { [ ! -d "$path" ] || [ "$path" = /usr/share/doc/xyz ]; }; then
    left+=("$path")
  fi
done
((${#left[@]} == 0)) || fail "left after the purge: ${left[*]}"
if dpkg-query -W xyz >/dev/null 2>&1; then fail "dpkg still knows xyz"; fi
echo "purged: none of the package's ${#files[@]} paths but shared folders is left"
