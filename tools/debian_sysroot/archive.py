# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""A Debian archive, read along its chain of signatures and checksums, and
the store of the files fetched from it."""

import contextlib
import dataclasses
import fcntl
import hashlib
import http.client
import lzma
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

from debian import deb822

DEBIAN = "http://deb.debian.org/debian"
KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"
# Seconds that a connection and its first answer, and each read after it,
# may take; a host that does not answer in time is not asked again in the
# run.
ANSWER_TIMEOUT = 15
# The slowest transfer taken, in bytes a second: a file of N bytes must be
# whole within ANSWER_TIMEOUT + N / LOWEST_RATE seconds (a 2 MB .deb in
# some 76 s), or its source is passed over.
LOWEST_RATE = 32 << 10
# How often a transfer that broke off in transit is tried.
TRIES = 3
# Seconds that a fetch waits for another process that is fetching the same
# file, before it fetches the file alongside it.
LOCK_WAIT = 60
# InRelease comes with no size: bookworm's is some 150 KB.
INRELEASE_CAP = 16 << 20


class VerifyError(Exception):
    """A file that is not served, or does not match the checksum that the
    chain gives for it: the message names the file and the check."""


class Unreachable(Exception):
    """The source could not be asked: no answer, no such host, a transfer
    that broke off every time or came too slowly."""


class LocalError(Exception):
    """This machine could not keep a file: the download folder is full, or
    not writable. Not the archive's fault."""


class InTransit(Exception):
    """A transfer that broke off: a connection lost, an answer cut short or
    not HTTP. Tried again."""


def sha256_of(file):
    """The SHA-256 of an open file, read from its start."""
    file.seek(0)
    digest = hashlib.sha256()
    for block in iter(lambda: file.read(1 << 20), b""):
        digest.update(block)
    file.seek(0)
    return digest.hexdigest()


@dataclasses.dataclass
class Verified:
    """An archive file, held open, whose size and SHA-256 were checked on
    these bytes: whoever reads it later reads the open file, never the path
    again. Store files are only ever renamed into place, never written, so
    the bytes under it do not change."""
    file: object
    name: str
    sha256: str

    @property
    def path(self):
        """A path that opens these same bytes, for a command (pass_fds)."""
        return f"/dev/fd/{self.file.fileno()}"


def record_url(record, archive_path):
    """An archive of record's URL for one of the lock's archives."""
    if "{path}" in record:
        return record.replace("{path}", archive_path)
    return f"{record.rstrip('/')}/{archive_path}"


def _open(url, method="GET"):
    """The answer to a request, within ANSWER_TIMEOUT; its reads have that
    time-out each. VerifyError where it is not served, Unreachable where
    the source cannot be asked, InTransit where the exchange broke off."""
    try:
        return urllib.request.urlopen(urllib.request.Request(url, method=method), timeout=ANSWER_TIMEOUT)
    except urllib.error.HTTPError as error:
        error.close()
        if error.code >= 500:
            raise Unreachable(f"{url}: the server failed (HTTP {error.code} {error.reason})") from None
        raise VerifyError(f"{url}: not served (HTTP {error.code} {error.reason})") from None
    except urllib.error.URLError as error:
        if isinstance(error.reason, TimeoutError):
            raise Unreachable(f"{url}: no answer within {ANSWER_TIMEOUT} s") from None
        if isinstance(error.reason, FileNotFoundError):  # a file: archive
            raise VerifyError(f"{url}: not served ({error.reason})") from None
        if isinstance(error.reason, ConnectionResetError):
            raise InTransit(error.reason) from None
        raise Unreachable(f"{url}: cannot be reached ({error.reason})") from None
    except TimeoutError:
        raise Unreachable(f"{url}: no answer within {ANSWER_TIMEOUT} s") from None
    except (ConnectionError, http.client.HTTPException) as error:
        raise InTransit(f"{type(error).__name__}: {error}") from None


def served(url):
    """Whether the archive serves `url`: False where it says it does not;
    Unreachable where it cannot be asked, which is not an answer."""
    for attempt in range(1, TRIES + 1):
        try:
            with _open(url, "HEAD"):
                return True
        except VerifyError:
            return False
        except InTransit as error:
            if attempt == TRIES:
                raise Unreachable(f"{url}: the request broke off, {TRIES} tries ({error})") from None


def _transfer_once(url, out, limit, said_by):
    """`url` into the open file `out`, at most `limit` bytes, within the
    deadline that the limit gives."""
    started = time.monotonic()
    deadline = started + ANSWER_TIMEOUT + limit / LOWEST_RATE
    answer = _open(url)
    with answer:
        got = 0
        while True:
            try:
                # read1: one read of the socket, so that the deadline is
                # checked however slowly the bytes come.
                block = answer.read1(1 << 20)
            except TimeoutError:
                raise InTransit(f"no byte for {ANSWER_TIMEOUT} s, after {got} bytes") from None
            except (ConnectionError, http.client.HTTPException) as error:
                raise InTransit(f"{type(error).__name__}: {error}") from None
            if not block:
                return
            got += len(block)
            if got > limit:
                raise VerifyError(f"{url}: more than the {limit} bytes that {said_by} gives; the "
                                  f"archive serves another file")
            try:
                out.write(block)
            except OSError as error:
                raise LocalError(f"{out.name}: writing the download failed on this machine ({error}); "
                                 f"free space in the download folder (XYZ_DOWNLOAD_DIR)") from None
            if time.monotonic() > deadline:
                raise Unreachable(f"{url}: {got} of {limit} bytes in {time.monotonic() - started:.0f} s, "
                                  f"slower than {LOWEST_RATE} bytes/s: the source is too slow; name "
                                  f"another mirror (XYZ_DEBIAN_MIRROR)")


def transfer(url, out, limit, said_by):
    """`url` into the open file `out`, no more than `limit` bytes (the size
    that `said_by` gives), each try within its deadline; a transfer that
    broke off in transit is tried again, TRIES times in all."""
    for attempt in range(1, TRIES + 1):
        if out.tell():  # what the try before wrote
            out.seek(0)
            out.truncate()
        try:
            _transfer_once(url, out, limit, said_by)
            out.flush()
            return
        except InTransit as error:
            if attempt == TRIES:
                raise Unreachable(f"{url}: the download broke off, {TRIES} tries ({error})") from None


def _process_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


class Store:
    """The downloads folder: each file kept once, as `sha256/<its SHA-256>`,
    whichever mirror or archive it came from. A file enters it only once
    its size and hash match, by rename from a temporary file of the process
    that wrote it (`<hash>.<pid>.part`), so no process ever reads another's
    unchecked bytes. Files of the folder's earlier layout
    (`<mirror>/<archive path>`) are moved in on first use."""

    def __init__(self, folder):
        self.folder = pathlib.Path(folder)
        self.files = self.folder / "sha256"
        self.locks = self.folder / "locks"

    def _ready(self):
        try:
            self.files.mkdir(parents=True, exist_ok=True)
            self.locks.mkdir(exist_ok=True)
        except OSError as error:
            raise LocalError(f"{self.folder}: cannot use the download folder ({error})") from None

    def open(self, sha256, size, name):
        """The kept file of this hash, checked, or None."""
        try:
            file = open(self.files / sha256, "rb")
        except FileNotFoundError:
            return None
        except OSError as error:
            raise LocalError(f"{self.files / sha256}: cannot read the kept file ({error})") from None
        if os.fstat(file.fileno()).st_size == size and sha256_of(file) == sha256:
            return Verified(file, name, sha256)
        # Damaged where it lies: fetched again.
        file.close()
        (self.files / sha256).unlink(missing_ok=True)
        return None

    def keep(self, sha256, size, name, fill, what, said_by="the lock"):
        """A file written by `fill(out)` into a temporary file, kept where its
        size and SHA-256 match: the open temporary file, now in place.
        VerifyError naming `what` where they do not."""
        self._ready()
        part = self.files / f"{sha256}.{os.getpid()}.part"
        try:
            # Unbuffered: a write error shows at the write that made it.
            out = open(part, "w+b", buffering=0)
        except OSError as error:
            raise LocalError(f"{part}: cannot write the download ({error})") from None
        try:
            fill(out)
            got_size, got = os.fstat(out.fileno()).st_size, sha256_of(out)
            if (got_size, got) != (size, sha256):
                raise VerifyError(f"{what}: SHA-256 {got} ({got_size} bytes), but {said_by} gives "
                                  f"{sha256} ({size} bytes)")
            os.chmod(out.fileno(), 0o444)
            os.replace(part, self.files / sha256)
        except BaseException:
            out.close()
            part.unlink(missing_ok=True)
            raise
        return Verified(out, name, sha256)

    def adopt(self, archive_path, sha256, size, name):
        """The file from the earlier layout, where one lies there with this
        hash, moved into the store; else None."""
        if not self.folder.is_dir():
            return None
        for mirror in sorted(self.folder.iterdir()):
            old = mirror / archive_path
            if mirror.name in ("sha256", "locks") or not old.is_file() or old.stat().st_size != size:
                continue
            with open(old, "rb") as source:
                try:
                    kept = self.keep(sha256, size, name, lambda out: shutil.copyfileobj(source, out), str(old))
                except VerifyError:
                    continue
            old.unlink()
            return kept
        return None

    def sweep(self):
        """Removes the temporary files of fetches that were killed."""
        for part in self.files.glob("*.part"):
            pid = part.name.rsplit(".", 2)[-2]
            if pid.isdigit() and int(pid) != os.getpid() and not _process_alive(int(pid)):
                part.unlink(missing_ok=True)

    @contextlib.contextmanager
    def fetching(self, sha256, name):
        """This file to this process alone while it fetches it, so that
        configures that share the folder fetch it once. A wait longer than
        LOCK_WAIT ends, naming the process that holds the lock, and the file
        is fetched alongside: the store is safe either way."""
        self._ready()
        try:
            lock = open(self.locks / sha256, "a+")
        except OSError as error:
            raise LocalError(f"{self.locks}: cannot use the download folder ({error})") from None
        with lock:
            waited = 0.0
            while True:
                try:
                    fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                except BlockingIOError:
                    if waited < LOCK_WAIT:
                        time.sleep(0.2)
                        waited += 0.2
                        continue
                    lock.seek(0)
                    holder = lock.read().strip() or "another process"
                    print(f"{name}: {holder} has been fetching it for {LOCK_WAIT} s: fetching it alongside",
                          flush=True)
                    yield
                    return
                break
            lock.seek(0)
            lock.truncate()
            lock.write(f"process {os.getpid()} ({' '.join(sys.argv)})\n")
            lock.flush()
            yield


class Archive:
    def __init__(self, mirror, suite, downloads, keyring=KEYRING, archive_path=""):
        self.archive_path = archive_path
        self.mirror = mirror.rstrip("/")
        self.suite = suite
        self.store = Store(downloads)
        self.keyring = keyring
        self._release = None
        self._indices = {}
        self._parsed = {}
        # Sources that did not answer, or too slowly: not asked again.
        self._unreachable = {}

    def url(self, path):
        return f"{self.mirror}/{path}"

    def fetch(self, path, size, sha256, said_by, records=()):
        """The archive's file `path`, `size` bytes with the SHA-256
        `sha256` as `said_by` gives them: the kept one, else fetched from
        the mirror, else from each archive of record in turn (a URL under
        which the lock's archive paths lie, `{path}` standing for that path
        where it is not last)."""
        name = path.rsplit("/", 1)[-1]
        self.store.sweep()
        found = self.store.open(sha256, size, name) or self.store.adopt(path, sha256, size, name)
        if found:
            return found
        tried = []
        with self.store.fetching(sha256, name):
            found = self.store.open(sha256, size, name)
            if found:
                return found
            for base in [self.mirror, *(record_url(r, self.archive_path) for r in records)]:
                url = f"{base.rstrip('/')}/{path}"
                if base in self._unreachable:
                    tried.append(f"{url}: not asked: {self._unreachable[base]}")
                    continue
                try:
                    return self.store.keep(sha256, size, name,
                                           lambda out: transfer(url, out, size, said_by), url, said_by)
                except Unreachable as error:
                    self._unreachable[base] = str(error)
                    tried.append(str(error))
                except VerifyError as error:
                    tried.append(str(error))
        more = "" if records or said_by != "the lock" else (
            "\nA version that Debian no longer serves is kept by archives of record, such as a snapshot "
            "archive's: name them in XYZ_DEBIAN_ARCHIVES_OF_RECORD")
        raise VerifyError(f"{path}, {size} bytes with the SHA-256 {sha256} that {said_by} gives, is "
                          f"neither in {self.store.folder} nor served whole:\n  " + "\n  ".join(tried) + more)

    def fetch_pinned(self, path, size, sha256, records=()):
        """The archive's file `path` as the lock pins it, by its size and
        SHA-256 alone; no index is read."""
        return self.fetch(path, size, sha256, "the lock", records)

    def release(self):
        """The suite's Release fields, as the keyring's signature covers
        them: only the text that gpgv verified is read."""
        if self._release is None:
            url = self.url(f"dists/{self.suite}/InRelease")
            with tempfile.TemporaryFile() as signed:
                transfer(url, signed, INRELEASE_CAP, "this tool's cap on an InRelease")
                signed.seek(0)
                checked = subprocess.run(["gpgv", "--keyring", self.keyring, "--output", "-", "/dev/stdin"],
                                         stdin=signed, capture_output=True)
            if checked.returncode != 0:
                raise VerifyError(f"{url}: the signature does not verify against "
                                  f"{self.keyring}: {checked.stderr.decode(errors='replace').strip()}")
            self._release = deb822.Release(checked.stdout)
        return self._release

    def carries(self, architecture):
        """Whether the suite's signed index lists `architecture`; one that
        names none carries every one, as apt takes it."""
        listed = self.release().get("Architectures")
        return listed is None or architecture in listed.split()

    def index(self, name):
        """An index of the suite, such as main/binary-amd64/Packages, read
        from its .xz, by the SHA-256 that InRelease gives."""
        if name not in self._indices:
            listed = {f["name"]: f for f in self.release().get("SHA256", [])}
            compressed = f"{name}.xz"
            if compressed not in listed:
                raise VerifyError(f"{self.url(f'dists/{self.suite}/InRelease')} lists no {compressed}")
            kept = self.fetch(f"dists/{self.suite}/{compressed}", int(listed[compressed]["size"]),
                              listed[compressed]["sha256"], f"the signed InRelease of {self.suite}")
            with kept.file:
                self._indices[name] = lzma.decompress(kept.file.read()).decode("utf-8")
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
