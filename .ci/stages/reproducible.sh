# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The variables of .ci/run and .ci/lib.sh ($scratch, $keys and the rest)
# are set where .ci/run sources this.
# shellcheck disable=SC2154
# The CI stage reproducible, which .ci/run sources.

stage_reproducible() {
  # The release set made twice from fresh clones of this commit, in other
  # directories, at different times, under different time zones, locales,
  # umasks and numbers of build jobs, must be the same bytes, file for file;
  # and so must the set made from the source archive, unpacked where there
  # is no git, but for the source archive, which only a checkout makes.
  echo '== reproducible release sets: made twice from fresh clones, compared'
  # The two sets hold the same files, their apt repositories' too, but for
  # those named after them, each with the same bytes; diffoscope shows what
  # differs.
  same_sets() { # set set [name...]
    local one=$1 two=$2 name status=0
    shift 2
    listed() { (cd "$1" && find . -type f -printf '%P\n' | LC_ALL=C sort | grep -vxF -f <(printf '%s\n' "${@:2}" '')); }
    diff <(listed "$one" "$@") <(listed "$two" "$@") || status=1
    for name in $(listed "$two" "$@"); do
      if [ -e "$one/$name" ] && ! cmp -s "$one/$name" "$two/$name"; then
        echo "$name differs between $one and $two:"
        diffoscope "$one/$name" "$two/$name" || true
        status=1
      fi
    done
    return $status
  }
  # The second in a folder whose path has a space and a letter beyond
  # ASCII, as a user's may, with other numbers of build jobs, time zone,
  # locale and umask than the first's; it and the third build and package
  # only: their builds' tests are the first's, of the same commit. The
  # second is a rebuilder's: no key and no gpg home, only the first set's
  # signatures, which it attaches.
  local two="$scratch/two/My Projects/josé/xyz" first=$scratch/one/build/release-set
  throwaway_keys
  git clone -q "$PWD" "$two"
  [ -d "$first" ] || first_release_set
  (unset GNUPGHOME
   release_set "$two" 077 Pacific/Kiritimati C.UTF-8 "$(($(nproc) + 1))" network "-DAPT_URL=$apt_url" \
               "-DRELEASE_KEYS=$keys" "-DSIGNATURES=$first" -DBUILD_TESTS=OFF)
  same_sets "$first" "$two/build/release-set"
  cat "$first/SHA256SUMS"
  echo 'the set rebuilt with no key, given the first set'"'"'s signatures, is byte-identical'

  # The signing machine's part needs no build: it runs beside the build of
  # the set from the source archive, below, and its output comes after.
  (
    echo '== the second set'"'"'s unsigned set signed on a signing machine: no network, no compiler, a gpg home of its own'
    sign_elsewhere "$two/build/unsigned-set" "$scratch/signed-elsewhere" "$scratch/signer" "${signed[@]:0:4}"
    same_sets "$first" "$scratch/signed-elsewhere"
    echo 'the set signed elsewhere is byte-identical to the one signed where it was built'
    signing_refusals "$two/build/unsigned-set"
  ) >"$scratch/signing.log" 2>&1 &
  local signing=$!

  echo '== a release checkout of another user, which git will not read, stops at configure, saying what to do'
  git clone -q "$PWD" "$scratch/another-owner"
  chown -R nobody "$scratch/another-owner"
  if (cd "$scratch/another-owner" && cmake --preset release) >"$scratch/another-owner.log" 2>&1; then
    echo 'a release configured in a checkout that git would not read' >&2
    return 1
  fi
  tr -s ' \n' '  ' <"$scratch/another-owner.log" | grep -q 'git config --global --add safe.directory'

  echo '== the release set made from the source archive, where there is no git, with the network cut'
  local archive
  archive=$(basename "$(find "$scratch/one/build/release-set" -maxdepth 1 -regex '.*/xyz-[0-9.]+\.tar\.gz')")
  mkdir "$scratch/unpacked"
  tar xzf "$scratch/one/build/release-set/$archive" -C "$scratch/unpacked"
  local archived=$scratch/unpacked/${archive%.tar.gz}
  test ! -e "$archived/.git"
  release_set "$archived" 022 UTC C "$(nproc)" cut "${signed[@]}" -DBUILD_TESTS=OFF
  # The build records and SHA256SUMS list the set's files, which differ,
  # and so does the signature of SHA256SUMS; signed with the same keys, the
  # rest is the same.
  local version=${archive#xyz-}
  version=${version%.tar.gz}
  local record
  # Every record, one name a line.
  record=$(find "$scratch/one/build/release-set" -maxdepth 1 -name 'xyz_*.buildinfo' -printf '%f\n' | sort)
  same_sets "$first" "$archived/build/release-set" "$archive" "$archive.sha256" SHA256SUMS SHA256SUMS.asc "$record"
  echo 'the set made from the source archive is byte-identical'
  local signed_elsewhere=0
  wait "$signing" || signed_elsewhere=$?
  cat "$scratch/signing.log"
  ((signed_elsewhere == 0))
  echo '== the first set'"'"'s signatures attached to the source archive'"'"'s set, whose SHA256SUMS differs, are refused'
  refused_signing "SHA256SUMS.asc: not a signature of this set's SHA256SUMS" "$scratch/signer" \
                  "-DSET=$archived/build/unsigned-set" "-DSIGNATURES=$first" "-DRELEASE_KEYS=$keys"
}
