# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Makes the apt repository of a release set (see the package's
docstring)."""

import argparse
import email.utils
import gzip
import hashlib
import lzma
import pathlib
import shutil
import subprocess
import sys

from debian import debfile

import release_keys.__main__ as release_keys

# One suite for every Debian and Ubuntu release: the programs are static
# and the packages depend on nothing.
SUITE = "stable"
COMPONENT = "main"
ORIGIN = "xyz"
# Where the README tells users to put the key file.
KEYRING = "/etc/apt/keyrings/xyz.asc"
# SHA256 alone: apt takes the strongest hash of the Release file, and
# by-hash/SHA256/ is then the only copy a client asks for.
HASHES = [f"-o=APT::FTPArchive::{name}=false" for name in ("MD5", "SHA1", "SHA512")]


class RepositoryError(Exception):
    """A set that cannot make a repository: the message says why."""


def pool_path(deb):
    name = deb.name.split("_", 1)[0]
    return pathlib.Path("pool", COMPONENT, name[0], name, deb.name)


def architecture_of(deb):
    return debfile.DebFile(str(deb)).debcontrol()["Architecture"]


def ftparchive(*args, cwd):
    made = subprocess.run(["apt-ftparchive", *HASHES, *args], cwd=cwd, capture_output=True, text=True)
    # apt-ftparchive can say E: and exit 0.
    if made.returncode != 0 or any(line.startswith("E:") for line in made.stderr.splitlines()):
        raise RepositoryError(f"apt-ftparchive {' '.join(args)}: {made.stderr.strip()}")
    return made.stdout


def write_index(folder, text):
    """Packages, its compressed forms (no name or time in them) and a copy
    of each under by-hash/SHA256/, where a client that read the Release
    file asks for it: a copy that a newer Release does not replace."""
    data = text.encode()
    folder.mkdir(parents=True)
    by_hash = folder / "by-hash" / "SHA256"
    by_hash.mkdir(parents=True)
    for name, content in (("Packages", data), ("Packages.gz", gzip.compress(data, 9, mtime=0)),
                          ("Packages.xz", lzma.compress(data))):
        (folder / name).write_bytes(content)
        (by_hash / hashlib.sha256(content).hexdigest()).write_bytes(content)


def release_fields(architectures, date):
    """The Release file's own fields. No Valid-Until: the repository is
    signed only when a release is made, and would expire between two."""
    fields = {"Origin": ORIGIN, "Label": ORIGIN, "Suite": SUITE, "Codename": SUITE,
              "Architectures": " ".join(architectures), "Components": COMPONENT,
              "Description": "xyz, the 3-D vector console program, for every Debian and Ubuntu release",
              "Date": email.utils.formatdate(date, usegmt=True), "Acquire-By-Hash": "yes"}
    return [f"-o=APT::FTPArchive::Release::{name}={value}" for name, value in fields.items()]


def sources(url):
    return (f"Types: deb\nURIs: {url}\nSuites: {SUITE}\nComponents: {COMPONENT}\n"
            f"Signed-By: {KEYRING}\n")


def make(folder, architectures, keys, key=None, url=None):
    repository = folder / "apt"
    if repository.exists():
        raise RepositoryError(f"{repository} is there already: a repository is made whole, in a new folder")
    debs = sorted(folder.glob("*.deb"))
    by_architecture = {}
    for deb in debs:
        by_architecture.setdefault(architecture_of(deb), []).append(deb)
    if sorted(by_architecture) != sorted(architectures):
        raise RepositoryError(f"{folder}: Debian packages for {' '.join(sorted(by_architecture)) or 'none'}, "
                              f"but the platforms are {' '.join(sorted(architectures))}")
    for deb in debs:
        (repository / pool_path(deb)).parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(deb, repository / pool_path(deb))
    dists = repository / "dists" / SUITE
    for architecture in architectures:
        write_index(dists / COMPONENT / f"binary-{architecture}",
                    ftparchive(f"--arch={architecture}", "packages", "pool", cwd=repository))
    date = release_keys.set_time(folder)
    release = ftparchive(*release_fields(architectures, date), "release", ".", cwd=dists)
    (dists / "Release").write_text(release)
    if url:
        (repository / "xyz.sources").write_text(sources(url))
    if key:
        when = release_keys.signing_time(folder, release_keys.usable(keys, key))
        release_keys.sign(keys, key, dists / "Release", dists / "Release.gpg", when)
        release_keys.sign(keys, key, dists / "Release", dists / "InRelease", when, clear=True)
        release_keys.verify(keys, dists / "Release", dists / "Release.gpg")
        release_keys.verify_clearsigned(keys, dists / "InRelease", dists / "Release")
    return repository


def main(argv):
    parser = argparse.ArgumentParser(prog="apt_repository", description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    m = commands.add_parser("make", help="make DIR/apt from the set's Debian packages")
    m.add_argument("--set", required=True, type=pathlib.Path)
    m.add_argument("--architectures", required=True, help="the Debian architectures of the platforms")
    m.add_argument("--keys", required=True, help="the key file, packaging/KEYS")
    m.add_argument("--key", help="the release key that signs it; without, it is unsigned and apt refuses it")
    m.add_argument("--url", help="where it is published, for xyz.sources")
    args = parser.parse_args(argv)
    try:
        repository = make(args.set, args.architectures.split(), args.keys, args.key, args.url)
    except (RepositoryError, release_keys.SigningError, OSError, ValueError) as error:
        print(f"apt_repository {args.command}: {error}", file=sys.stderr)
        return 1
    print(f"{repository}: {'signed by ' + args.key if args.key else 'UNSIGNED'}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
