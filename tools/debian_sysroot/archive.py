# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""A Debian archive, read along its chain of signatures and checksums."""

import contextlib
import fcntl
import hashlib
import http.client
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
# Seconds that a connection, and each read of an answer, may take; and how
# often a download that broke off in transit is tried.
TIMEOUT = 60
TRIES = 3
# InRelease comes with no size: bookworm's is some 150 KB.
INRELEASE_CAP = 16 << 20


class VerifyError(Exception):
    """A file that is missing, or does not match the checksum that the
    chain gives for it: the message names the file and the check."""


class LocalError(Exception):
    """This machine could not keep a file: the download folder is full, or
    not writable. Not the archive's fault."""


class InTransit(Exception):
    """A download that broke off: a time-out, a connection lost, an answer
    cut short or not HTTP. Tried again."""


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        for block in iter(lambda: file.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def record_url(record, archive_path):
    """An archive of record's URL for one of the lock's archives."""
    if "{path}" in record:
        return record.replace("{path}", archive_path)
    return f"{record.rstrip('/')}/{archive_path}"


class Archive:
    def __init__(self, mirror, suite, downloads, keyring=KEYRING, archive_path=""):
        self.archive_path = archive_path
        self.mirror = mirror.rstrip("/")
        self.suite = suite
        self.downloads = pathlib.Path(downloads)
        self.keyring = keyring
        self._release = None
        self._indices = {}
        self._parsed = {}

    def url(self, path):
        return f"{self.mirror}/{path}"

    def download(self, path, into, size=None, said_by=None):
        """`path` of the archive into the file `into`, by way of a file of
        this process's own; no more than `size` bytes, where the index
        gives the size. VerifyError if the archive does not serve it whole,
        LocalError if this machine cannot keep it."""
        self.download_from(self.url(path), into, size, said_by)

    def download_from(self, url, into, size=None, said_by=None):
        try:
            into.parent.mkdir(parents=True, exist_ok=True)
        except OSError as error:
            raise LocalError(f"{into.parent}: cannot make the folder ({error})") from None
        part = into.with_name(f"{into.name}.{os.getpid()}.part")
        for attempt in range(1, TRIES + 1):
            try:
                self._download_once(url, part, size, said_by)
                break
            except InTransit as error:
                part.unlink(missing_ok=True)
                if attempt == TRIES:
                    raise VerifyError(f"{url}: the download broke off, {TRIES} tries ({error}); try "
                                      f"again later, or name another mirror (XYZ_DEBIAN_MIRROR)") from None
            except BaseException:
                part.unlink(missing_ok=True)
                raise
        os.replace(part, into)

    @staticmethod
    def _download_once(url, part, size, said_by):
        try:
            answer = urllib.request.urlopen(url, timeout=TIMEOUT)
        except urllib.error.HTTPError as error:
            raise VerifyError(f"{url}: not served (HTTP {error.code} {error.reason})") from None
        except urllib.error.URLError as error:
            if isinstance(error.reason, (TimeoutError, ConnectionError)):
                raise InTransit(error.reason) from None
            if isinstance(error.reason, FileNotFoundError):  # a file: archive
                raise VerifyError(f"{url}: not served ({error.reason})") from None
            raise VerifyError(f"{url}: cannot be reached ({error.reason})") from None
        except (TimeoutError, ConnectionError, http.client.HTTPException) as error:
            raise InTransit(f"{type(error).__name__}: {error}") from None
        try:
            # Unbuffered: a write error shows at the write that made it.
            file = open(part, "wb", buffering=0)
        except OSError as error:
            answer.close()
            raise LocalError(f"{part}: cannot write the download ({error})") from None
        with answer, file:
            got = 0
            while True:
                try:
                    block = answer.read(1 << 20)
                except (TimeoutError, ConnectionError, http.client.HTTPException) as error:
                    raise InTransit(f"{type(error).__name__}: {error}") from None
                if not block:
                    break
                got += len(block)
                if size is not None and got > size:
                    raise VerifyError(f"{url}: more than the {size} bytes that {said_by} gives; the "
                                      f"archive serves another file") from None
                try:
                    file.write(block)
                except OSError as error:
                    raise LocalError(f"{part}: writing the download failed on this machine ({error}); "
                                     f"free space in the download folder (XYZ_DOWNLOAD_DIR)") from None

    @contextlib.contextmanager
    def folder_locked(self):
        """The download folder to this process alone, while it checks and
        fetches a file: configures that share the folder take turns."""
        try:
            self.downloads.mkdir(parents=True, exist_ok=True)
            lock = open(self.downloads / ".lock", "a")
        except OSError as error:
            raise LocalError(f"{self.downloads}: cannot use the download folder ({error})") from None
        with lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            yield

    def fetch(self, path, sha256, said_by, size=None):
        """The archive's file `path`, kept in the downloads folder, whose
        SHA-256 must be `sha256`, as `said_by` says. A kept file is checked
        again, and fetched again if it does not match."""
        kept = self.downloads / self.mirror_name() / path
        with self.folder_locked():
            if not kept.exists() or sha256_of(kept) != sha256:
                self.download(path, kept, size, said_by)
            got = sha256_of(kept)
        if got != sha256:
            raise VerifyError(f"{self.url(path)}: SHA-256 {got}, but {said_by} gives {sha256}")
        return kept

    def fetch_pinned(self, path, size, sha256, records=()):
        """The archive's file `path` as the lock pins it, by its size and
        SHA-256 alone: the kept one where it matches, else fetched from the
        mirror, else from each archive of record in turn (a URL under which
        the lock's archive paths lie, `{path}` standing for that path where
        it is not last). No index is read."""
        kept = self.downloads / self.mirror_name() / path
        tried = []
        with self.folder_locked():
            if kept.is_file() and kept.stat().st_size == size and sha256_of(kept) == sha256:
                return kept
            for base in [self.mirror, *(record_url(r, self.archive_path) for r in records)]:
                url = f"{base.rstrip('/')}/{path}"
                try:
                    self.download_from(url, kept, size, "the lock")
                except VerifyError as error:
                    tried.append(str(error))
                    continue
                got = sha256_of(kept)
                if got == sha256:
                    return kept
                kept.unlink()
                tried.append(f"{url}: SHA-256 {got}, but the lock pins {sha256}")
        more = "" if records else ("\nA version that Debian no longer serves is kept by archives of "
                                   "record, such as a snapshot archive's: name them in "
                                   "XYZ_DEBIAN_ARCHIVES_OF_RECORD")
        raise VerifyError(f"{path}, {size} bytes with the SHA-256 {sha256} that the lock pins, is "
                          f"neither in {self.downloads} nor served whole:\n  " + "\n  ".join(tried) + more)

    def mirror_name(self):
        return self.mirror.split("://", 1)[-1].replace("/", "_")

    def release(self):
        """The suite's Release fields, as the keyring's signature covers
        them: only the text that gpgv verified is read."""
        if self._release is None:
            path = f"dists/{self.suite}/InRelease"
            with tempfile.TemporaryDirectory() as scratch:
                signed = pathlib.Path(scratch) / "InRelease"
                self.download(path, signed, INRELEASE_CAP, "this tool's cap on an InRelease")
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
            listed = {f["name"]: f for f in self.release().get("SHA256", [])}
            compressed = f"{name}.xz"
            if compressed not in listed:
                raise VerifyError(f"{self.url(f'dists/{self.suite}/InRelease')} lists no {compressed}")
            kept = self.fetch(f"dists/{self.suite}/{compressed}", listed[compressed]["sha256"],
                              f"the signed InRelease of {self.suite}", int(listed[compressed]["size"]))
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
