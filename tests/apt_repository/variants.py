# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The repositories that apt is tried against, made from a signed release
set's apt/ into OUT, one folder each:

    PYTHONPATH=tools /usr/bin/python3 -B tests/apt_repository/variants.py \\
        --set DIR --keys KEYS --key FINGERPRINT --previous VERSION --out OUT

good              the set's repository, as it ships
previous          a repository of the previous version, signed a day
                  earlier by the same key; with previous.deb, its amd64
                  package, to install from the file
packages-changed  good, its Packages files (every form, by-hash too)
                  changed after signing
release-changed   packages-changed, with the hashes of its Release and
                  InRelease changed to match after signing
other-key         good, signed by a key that the key file lacks
unsigned          good without InRelease and Release.gpg
readme            the README's commands that add the repository

The stand-in previous version is the set's own packages with their
Version changed: what apt sees of a previous release is its version and
its signed indexes."""

import argparse
import email.utils
import gzip
import hashlib
import lzma
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

import apt_repository.__main__ as apt_repository
import release_keys.__main__ as release_keys

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
DAY = 24 * 60 * 60


def readme_commands():
    """The README's fenced block that puts the key where apt finds it."""
    readme = (SOURCE_DIR / "README.md").read_text()
    blocks = [b for b in re.findall(r"```sh\n(.*?)```", readme, re.S) if apt_repository.KEYRING in b]
    if len(blocks) != 1:
        sys.exit(f"variants: {len(blocks)} blocks of the README name {apt_repository.KEYRING}, not one")
    return blocks[0]


def stand_in(deb, version, into):
    """The package with another Version, as dpkg-deb builds it."""
    with tempfile.TemporaryDirectory() as tree:
        subprocess.run(["dpkg-deb", "-R", str(deb), tree], check=True)
        # dpkg-deb builds from a control folder of mode 0755 to 0775 only.
        pathlib.Path(tree, "DEBIAN").chmod(0o755)
        control = pathlib.Path(tree, "DEBIAN", "control")
        text, count = re.subn(r"(?m)^Version: .*$", f"Version: {version}", control.read_text())
        assert count == 1, f"{deb}: no Version field"
        control.write_text(text)
        architecture = apt_repository.architecture_of(deb)
        out = into / f"xyz_{version}_{architecture}.deb"
        subprocess.run(["dpkg-deb", "--root-owner-group", "-Zxz", "-b", tree, str(out)], check=True,
                       stdout=subprocess.DEVNULL)
    return out


def previous(release, keys, key, version, out):
    folder = out / "previous-set"
    folder.mkdir()
    for deb in sorted(release.glob("*.deb")):
        stand_in(deb, version, folder)
    when = release_keys.set_time(release) - DAY
    (folder / "xyz.buildinfo").write_text(f"Build-Date: {email.utils.formatdate(when, usegmt=True)}\n")
    architectures = [apt_repository.architecture_of(d) for d in sorted(release.glob("*.deb"))]
    url = re.search(r"(?m)^URIs: (.*)$", (release / "apt" / "xyz.sources").read_text())[1]
    repository = apt_repository.make(folder, architectures, keys, key, url)
    shutil.move(repository, out / "previous")
    shutil.copyfile(next(folder.glob("*_amd64.deb")), out / "previous.deb")
    shutil.rmtree(folder)


def forge_packages(repository):
    """Each Packages changed (its first package's version raised), in every
    form and by-hash copy; the Release left as it was signed. Returns
    {path in the suite: (old SHA256, new SHA256, new size)}."""
    changed = {}
    for plain in sorted(repository.glob("dists/*/main/binary-*/Packages")):
        text = re.sub(r"(?m)^Version: ", "Version: 9", plain.read_text(), count=1).encode()
        by_hash = plain.parent / "by-hash" / "SHA256"
        for name, data in (("Packages", text), ("Packages.gz", gzip.compress(text, 9, mtime=0)),
                           ("Packages.xz", lzma.compress(text))):
            path = plain.parent / name
            old = hashlib.sha256(path.read_bytes()).hexdigest()
            (by_hash / old).unlink()
            new = hashlib.sha256(data).hexdigest()
            path.write_bytes(data)
            (by_hash / new).write_bytes(data)
            changed[str(path.relative_to(plain.parents[2]))] = (old, new, len(data))
    return changed


def forge_release(repository, changed):
    """The Release text, in Release and InRelease, given the forged
    indexes' hashes and sizes; the signatures left as they were."""
    for name in ("Release", "InRelease"):
        path = next(repository.glob(f"dists/*/{name}"))
        text = path.read_text()
        for index, (old, new, size) in changed.items():
            text, count = re.subn(rf"(?m)^ {old} +\d+ {re.escape(index)}$", f" {new} {size:16d} {index}", text)
            assert count == 1, f"{path}: no line for {index}"
        path.write_text(text)


def sign_with_another_key(repository):
    with tempfile.TemporaryDirectory() as home:
        def gpg(*args):
            subprocess.run(["gpg", "--batch", "--homedir", home, "--passphrase", "", *args], check=True,
                           capture_output=True)
        gpg("--quick-gen-key", "someone else <other@example.org>", "ed25519", "sign", "1d")
        suite = next(repository.glob("dists/*/Release")).parent
        gpg("--yes", "--local-user", "other@example.org", "--armor", "--detach-sign", "--output",
            str(suite / "Release.gpg"), str(suite / "Release"))
        gpg("--yes", "--local-user", "other@example.org", "--clearsign", "--output", str(suite / "InRelease"),
            str(suite / "Release"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--set", required=True, type=pathlib.Path)
    parser.add_argument("--keys", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--previous", required=True, help="the previous version, e.g. 1.5.0-1")
    parser.add_argument("--out", required=True, type=pathlib.Path)
    args = parser.parse_args()
    out = args.out
    out.mkdir(parents=True)
    good = out / "good"
    shutil.copytree(args.set / "apt", good)
    previous(args.set, args.keys, args.key, args.previous, out)
    shutil.copytree(good, out / "packages-changed")
    changed = forge_packages(out / "packages-changed")
    shutil.copytree(out / "packages-changed", out / "release-changed")
    forge_release(out / "release-changed", changed)
    shutil.copytree(good, out / "other-key")
    sign_with_another_key(out / "other-key")
    shutil.copytree(good, out / "unsigned")
    for name in ("InRelease", "Release.gpg"):
        next((out / "unsigned").glob(f"dists/*/{name}")).unlink()
    (out / "readme").write_text(readme_commands())


if __name__ == "__main__":
    main()
