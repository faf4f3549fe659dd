# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The variables of .ci/run and .ci/lib.sh ($scratch, $keys and the rest)
# are set where .ci/run sources this.
# shellcheck disable=SC2154
# What several CI stages share: the release sets they make and compare,
# the throwaway keys, the signing machine; .ci/run sources it.

# name, preset and Debian architecture of the release platform whose
# programs this machine runs natively.
native_platform() {
  local architecture
  architecture=$(dpkg --print-architecture)
  platforms --layout linux name preset debian_architecture | awk -v a="$architecture" '$3 == a' |
    grep . || { echo "no release platform of packaging/platforms.json is for $architecture" >&2; return 1; }
}

# The release set, made in DIRECTORY by the release command under these
# conditions, its log in DIRECTORY.log, shown on a failure. With
# network=cut, in a network of its own with loopback alone: every locked
# file is in the download folder by then, and a build needs no more.
release_set() { # directory umask time-zone locale jobs network [setting...]
  local cut=()
  [ "$6" != cut ] || cut=(unshare -n sh -c 'ip link set lo up && exec "$@"' sh)
  if ! (cd "$1" && umask "$2" && export TZ="$3" LC_ALL="$4" CMAKE_BUILD_PARALLEL_LEVEL="$5" &&
        "${cut[@]}" cmake -DCONTACT=releases@example.org "${@:7}" -P cmake/release_set.cmake) >"$1.log" 2>&1; then
    tail -n 60 "$1.log"
    return 1
  fi
}

# A throwaway release key, made here and never kept, in a copy of the key
# file that holds it too ($keys, its fingerprint $key), and a throwaway
# self-signed code-signing certificate for xyz.exe; $signed, the release
# command's settings that sign with them and publish the apt repository at
# the URL where the apt checks serve it. Made once a run.
apt_url=http://127.0.0.1/apt
throwaway_keys() {
  export GNUPGHOME=$scratch/gnupg
  keys=$scratch/KEYS
  if [ ! -d "$GNUPGHOME" ]; then
    mkdir -m 700 "$GNUPGHOME"
    gpg --batch --passphrase '' --quick-gen-key 'xyz CI release key <ci@example.org>' ed25519 sign 1d 2>/dev/null
    cp packaging/KEYS "$keys"
    gpg --batch --armor --export ci@example.org >>"$keys"
    openssl req -x509 -newkey rsa:3072 -nodes -days 2 -subj '/CN=xyz CI code signing' \
            -addext extendedKeyUsage=codeSigning -addext keyUsage=digitalSignature \
            -keyout "$scratch/authenticode-key.pem" -out "$scratch/authenticode-cert.pem" 2>/dev/null
  fi
  key=$(gpg --batch --with-colons --list-keys ci@example.org | awk -F: '/^fpr/ {print $10; exit}')
  signed=("-DSIGNING_KEY=$key" "-DRELEASE_KEYS=$keys" "-DAUTHENTICODE_KEY=$scratch/authenticode-key.pem"
          "-DAUTHENTICODE_CERT=$scratch/authenticode-cert.pem" "-DAPT_URL=$apt_url")
}

# The first release set, signed, made as a release is, with every build's
# tests, in a fresh clone, $scratch/one: the release stage's, which the
# stages after it compare and install; made there alone. Before it, each
# refusal of a tagged release that is not what it says.
first_release_set() {
  throwaway_keys
  rm -rf "$scratch/one" && git clone -q "$PWD" "$scratch/one"
  echo '== a tagged release without a signing key, an Authenticode key or APT_URL, or not at its tag, stops before it configures anything'
  refused_tag() { # expected-words tag setting...
    if (cd "$scratch/one" && cmake -DCONTACT=releases@example.org "-DTAG=$2" "${@:3}" -P cmake/release_set.cmake) \
         >"$scratch/refused-tag.log" 2>&1; then
      echo "a tagged release was made with only ${*:3}" >&2
      return 1
    fi
    tr -s ' \n' '  ' <"$scratch/refused-tag.log" | grep -qF "$1"
  }
  local version
  version=$(sed -n 's/^project(xyz VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
  refused_tag 'a release is signed: give -DSIGNING_KEY=' "v$version"
  refused_tag "a release's Windows program is signed" "v$version" "-DSIGNING_KEY=$key"
  refused_tag "a release's apt repository is published: give -DAPT_URL=" "v$version" "${signed[@]:0:4}"
  refused_tag "the tag is v0, but this is version $version" v0 "${signed[@]}"
  refused_tag "this checkout has no tag v$version: tag the release's commit first" "v$version" "${signed[@]}"
  # At its tag, it goes on to the key file, which must be the repository's.
  git -C "$scratch/one" tag "v$version"
  refused_tag "a release is checked against the repository's key file" "v$version" "${signed[@]}"
  git -C "$scratch/one" tag -d "v$version" >/dev/null
  test ! -e "$scratch/one/build"
  release_set "$scratch/one" 022 UTC C 2 network "${signed[@]}"
  echo '== the checks of the signed Windows program, on copies of the set'"'"'s tampered with'
  XYZ_PACKAGE=$(echo "$scratch"/one/build/release-set/xyz-*-win32.zip) XYZ_CHAIN=$scratch/authenticode-cert.pem \
    /usr/bin/python3 -B -m pytest -q -p no:cacheprovider tests/authenticode
  echo '== each build record against the machine that made it: no difference'
  local made
  for made in "$scratch"/one/build/release-set/*.buildinfo; do
    PYTHONPATH=tools /usr/bin/python3 -B -m build_record compare "$made"
  done
}

# The signing machine's part: the unsigned SET signed by cmake/sign_set.cmake
# into OUT, from CHECKOUT (a fresh clone), in a network of its own with
# loopback alone, with a copy of the gpg home that only this step sees,
# and a PATH that has every program of this machine but the compilers,
# assemblers and linkers.
sign_elsewhere() { # set out checkout setting...
  local tools=$scratch/signing-tools home=$scratch/signing-gnupg program
  rm -rf "$tools" "$home" "$2"
  mkdir "$tools"
  for program in /usr/local/bin/* /usr/bin/* /bin/* /usr/sbin/* /sbin/*; do
    case ${program##*/} in
      *gcc* | *g++* | *clang* | cc | c++ | cpp* | *-cpp* | c89* | c99* | as | *-as | ld | ld.* | *-ld | *-ld.*) ;;
      *) [ -e "$tools/${program##*/}" ] || ln -s "$program" "$tools/" ;;
    esac
  done
  if PATH=$tools command -v gcc g++ cc c++ clang++ i686-w64-mingw32-g++ aarch64-linux-gnu-g++ >/dev/null; then
    echo "the signing machine's PATH has a compiler" >&2
    return 1
  fi
  cp -a "$GNUPGHOME" "$home"
  [ -d "$3" ] || git clone -q "$PWD" "$3"
  if ! (cd "$3" && GNUPGHOME=$home PATH=$tools unshare -n sh -c 'ip link set lo up && exec "$@"' sh \
          cmake "-DSET=$1" "-DOUT=$2" "${@:4}" -P cmake/sign_set.cmake) >"$2.log" 2>&1; then
    tail -n 60 "$2.log"
    return 1
  fi
  rm -rf "$home"
}

# sign_set.cmake, from CHECKOUT, must refuse with these words and write
# nothing into OUT.
refused_signing() { # expected-words checkout setting...
  local out=$scratch/refused-out
  rm -rf "$out"
  if (cd "$2" && cmake "-DOUT=$out" "${@:3}" -P cmake/sign_set.cmake) >"$scratch/refused-signing.log" 2>&1; then
    echo "sign_set.cmake signed with ${*:3}" >&2
    return 1
  fi
  if ! grep -qF "$1" "$scratch/refused-signing.log" || [ -e "$out" ]; then
    cat "$scratch/refused-signing.log"
    echo "sign_set.cmake did not refuse, saying \"$1\", before it wrote" >&2
    return 1
  fi
  grep -F 'sign_set ' "$scratch/refused-signing.log"
}

# Each set or key that signing refuses, before it writes anything.
signing_refusals() { # unsigned-set
  local signer=$scratch/signer bad=$scratch/bad-set version
  version=$(sed -n 's/^project(xyz VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
  echo '== what signing a set refuses'
  refused_signing "no key of $keys has this fingerprint" "$signer" "-DSET=$1" \
                  "-DSIGNING_KEY=$(printf '%040d' 0)" "${signed[@]:1:3}"
  refused_signing 'already signed: it has SHA256SUMS.asc' "$signer" "-DSET=$scratch/one/build/release-set" \
                  "${signed[@]:0:4}"
  rm -rf "$bad" && cp -a "$1" "$bad" && printf x >>"$bad/xyz-$version.tar.gz.sha256"
  refused_signing "SHA256SUMS does not check: xyz-$version.tar.gz.sha256" "$signer" "-DSET=$bad" "${signed[@]:0:4}"
  local other=$scratch/signer-of-another-version
  rm -rf "$other" && git clone -q "$PWD" "$other"
  sed -i "s/^project(xyz VERSION $version /project(xyz VERSION 9$version /" "$other/CMakeLists.txt"
  refused_signing "a set of version $version, but this checkout is version 9$version" "$other" "-DSET=$1" \
                  "${signed[@]:0:4}"
  echo '== a signed set without APT_URL stops before it configures anything'
  if (cd "$signer" && cmake -DCONTACT=releases@example.org "${signed[@]:0:4}" -P cmake/release_set.cmake) \
       >"$scratch/no-apt-url.log" 2>&1; then
    echo 'a signed set was made without APT_URL' >&2
    return 1
  fi
  tr -s ' \n' '  ' <"$scratch/no-apt-url.log" | grep -qF "a release's apt repository is published: give -DAPT_URL="
  test ! -e "$signer/build"
}

# The shell block of the README that follows the line ending in WORDS: a
# command that a user runs as written, which CI runs from the README, not
# from a copy.
readme_command() { # words
  /usr/bin/python3 - "$1" <<'PY'
import re, sys
text = open("README.md").read()
at = text.index(sys.argv[1] + "\n")
print(re.match(r"\s*```sh\n(.*?)\n```", text[at + len(sys.argv[1]):], re.S)[1])
PY
}

# The other machine, a chroot of bookworm with the release builds' packages.
# The SBOMs name the dpkg-query that read the package facts, by version:
# the same on both machines, the archive's current one, which a fresh
# debootstrap has; so this machine takes that one, before it builds a
# release set.
other_machine_chroot() {
  source .ci/debian-chroot
  debian_served bookworm || return 0
  # shellcheck disable=SC2046
  debian_chroot bookworm cmake ninja-build g++ $(platforms --layout linux packages) libgtest-dev \
                libgmock-dev libbenchmark-dev googletest mandoc python3-debian python3-license-expression \
                python3-jsonschema python3-rfc3987 python3-pytest gpgv debian-archive-keyring
  local host_dpkg chroot_dpkg
  host_dpkg=$(dpkg-query -W -f '${Version}' dpkg)
  # shellcheck disable=SC2016 # dpkg-query's own field, not the shell's
  chroot_dpkg=$(chroot "$debian_cache/bookworm" dpkg-query -W -f '${Version}' dpkg)
  if [ "$host_dpkg" != "$chroot_dpkg" ]; then
    echo "dpkg $host_dpkg here, $chroot_dpkg on the other machine: installing $chroot_dpkg here"
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y "dpkg=$chroot_dpkg"
  fi
}
