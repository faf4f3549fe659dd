# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""A Debian archive, read along its chain of signatures and checksums."""

import hashlib
import lzma
import os
import pathlib
import subprocess
import tempfile
import urllib.error
import urllib.request

from debian import deb822

DEBIAN = "http://deb.debian.org/debian"
KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"


class VerifyError(Exception):
    """A file that is missing, or does not match the checksum that the
    chain gives for it: the message names the file and the check."""


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        for block in iter(lambda: file.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


class Archive:
    def __init__(self, mirror, suite, downloads, keyring=KEYRING):
        self.mirror = mirror.rstrip("/")
        self.suite = suite
        self.downloads = pathlib.Path(downloads)
        self.keyring = keyring
        self._release = None
        self._indices = {}
        self._parsed = {}

    def url(self, path):
        return f"{self.mirror}/{path}"

    def download(self, path, into):
        """`path` of the archive into the file `into`; VerifyError if the
        archive does not serve it."""
        into.parent.mkdir(parents=True, exist_ok=True)
        part = into.with_name(into.name + ".part")
        try:
            with urllib.request.urlopen(self.url(path)) as answer, open(part, "wb") as file:
                for block in iter(lambda: answer.read(1 << 20), b""):
                    file.write(block)
        except (urllib.error.URLError, OSError) as error:
            part.unlink(missing_ok=True)
            raise VerifyError(f"{self.url(path)}: not served ({error})") from None
        os.replace(part, into)

    def fetch(self, path, sha256, said_by):
        """The archive's file `path`, kept in the downloads folder, whose
        SHA-256 must be `sha256`, as `said_by` says. A kept file is checked
        again, and fetched again if it does not match."""
        kept = self.downloads / self.mirror_name() / path
        if not kept.exists() or sha256_of(kept) != sha256:
            self.download(path, kept)
        got = sha256_of(kept)
        if got != sha256:
            raise VerifyError(f"{self.url(path)}: SHA-256 {got}, but {said_by} gives {sha256}")
        return kept

    def mirror_name(self):
        return self.mirror.split("://", 1)[-1].replace("/", "_")

    def release(self):
        """The suite's Release fields, as the keyring's signature covers
        them: only the text that gpgv verified is read."""
        if self._release is None:
            path = f"dists/{self.suite}/InRelease"
            with tempfile.TemporaryDirectory() as scratch:
                signed = pathlib.Path(scratch) / "InRelease"
                self.download(path, signed)
                checked = subprocess.run(["gpgv", "--keyring", self.keyring, "--output", "-", str(signed)],
                                         capture_output=True)
            if checked.returncode != 0:
                raise VerifyError(f"{self.url(path)}: the signature does not verify against "
                                  f"{self.keyring}: {checked.stderr.decode(errors='replace').strip()}")
            self._release = deb822.Release(checked.stdout)
        return self._release

    def index(self, name):
        """An index of the suite, such as main/binary-amd64/Packages, read
        from its .xz, by the SHA-256 that InRelease gives."""
        if name not in self._indices:
            listed = {f["name"]: f["sha256"] for f in self.release().get("SHA256", [])}
            compressed = f"{name}.xz"
            if compressed not in listed:
                raise VerifyError(f"{self.url(f'dists/{self.suite}/InRelease')} lists no {compressed}")
            kept = self.fetch(f"dists/{self.suite}/{compressed}", listed[compressed],
                              f"the signed InRelease of {self.suite}")
            self._indices[name] = lzma.decompress(kept.read_bytes()).decode("utf-8")
        return self._indices[name]

    def paragraphs(self, index, name, kind):
        """The paragraphs of an index for the package `name`. The index is
        split by package once; only the paragraphs asked for are parsed."""
        if index not in self._parsed:
            by_name = {}
            for block in self.index(index).split("\n\n"):
                if block.startswith("Package: "):
                    by_name.setdefault(block[9:block.find("\n")].strip(), []).append(block)
            self._parsed[index] = by_name
        return [kind(block) for block in self._parsed[index].get(name, [])]

    def packages(self, architecture, name, component="main"):
        """The Packages paragraphs of every version of a binary package."""
        return self.paragraphs(f"{component}/binary-{architecture}/Packages", name, deb822.Packages)

    def source(self, name, version, component="main"):
        """The Sources paragraph of a source package version, or None."""
        found = [p for p in self.paragraphs(f"{component}/source/Sources", name, deb822.Sources)
                 if p["Version"] == version]
        return found[0] if found else None

    def deb(self, architecture, name, version):
        """The .deb of a package version, by the checksum that Packages gives."""
        found = [p for p in self.packages(architecture, name) if p["Version"] == version]
        paragraph = found[0] if found else None
        if paragraph is None:
            raise VerifyError(f"{self.suite} has no {name} {version} for {architecture} in its Packages")
        return self.fetch(paragraph["Filename"], paragraph["SHA256"],
                          f"{self.suite}'s Packages for {architecture}"), paragraph

    def source_files(self, name, version):
        """The files of a source package version (.dsc first), each by the
        checksum that Sources gives."""
        paragraph = self.source(name, version)
        if paragraph is None:
            raise VerifyError(f"{self.suite} has no source {name} {version} in its Sources")
        files = sorted(paragraph["Checksums-Sha256"], key=lambda f: not f["name"].endswith(".dsc"))
        return [self.fetch(f"{paragraph['Directory']}/{f['name']}", f["sha256"],
                           f"{self.suite}'s Sources for {name} {version}") for f in files]
