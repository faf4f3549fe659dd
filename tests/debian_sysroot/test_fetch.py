# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Fetch and verify against an archive that the test makes itself: a tiny
binary package and its source, indexed by apt-ftparchive, signed with a
throwaway OpenPGP key, served from the test's own files. No test reaches
the network."""

import fcntl
import gzip
import hashlib
import http.server
import io
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tarfile
import textwrap
import threading
import time

import pytest

from debian_sysroot import __main__ as command
from debian_sysroot import commands
from debian_sysroot import archive as archives
from debian_sysroot import deb as debs
from debian_sysroot import lock as locks

SUITE = "test"
# The test archive's architectures; the lock pins the first, the platforms
# table names the first or both.
ARCHITECTURES = ("amd64", "arm64")
# Where the archive's pool keeps hello.
POOL = pathlib.PurePosixPath("pool/main/h/hello")


def run(*args, **kwargs):
    done = subprocess.run(args, capture_output=True, text=True, **kwargs)
    assert done.returncode == 0, f"{' '.join(map(str, args))}: {done.stderr}"
    return done


def sign_release(archive, gnupg, suite=SUITE, **fields):
    """dists/<suite>/InRelease, signed, with the fields given in place of
    apt-ftparchive's (Date, Valid_Until)."""
    release = run("apt-ftparchive", "-o", f"APT::FTPArchive::Release::Suite={suite}", "release",
                  str(archive / "dists" / suite)).stdout
    for name, value in fields.items():
        name = name.replace("_", "-")
        release = re.sub(rf"^{name}: .*\n", "", release, flags=re.M)
        release = f"{name}: {value}\n" + release
    (archive / "dists" / suite / "Release").write_text(release)
    (archive / "dists" / suite / "InRelease").unlink(missing_ok=True)
    env = {**os.environ, "GNUPGHOME": str(gnupg)}
    run("gpg", "--batch", "--clearsign", "--output", str(archive / "dists" / suite / "InRelease"),
        str(archive / "dists" / suite / "Release"), env=env)


def make_archive(root, gnupg):
    """root/debian: dists/test with InRelease, and pool/ with hello 1.0."""
    source = root / "build" / "hello-1.0"
    (source / "debian" / "source").mkdir(parents=True)
    (source / "hello.txt").write_text("hello\n")
    (source / "debian" / "source" / "format").write_text("3.0 (native)\n")
    (source / "debian" / "control").write_text(textwrap.dedent("""\
        Source: hello
        Maintainer: Test <test@example.org>

        Package: hello
        Architecture: amd64
        Description: a test package
        """))
    (source / "debian" / "changelog").write_text(textwrap.dedent("""\
        hello (1.0) test; urgency=low

          * Made by the test.

         -- Test <test@example.org>  Sun, 20 Dec 2026 00:00:00 +0000
        """))
    archive = root / "debian"
    pool = archive / POOL
    pool.mkdir(parents=True)
    run("dpkg-source", "-b", "hello-1.0", cwd=source.parent)
    for name in ("hello_1.0.dsc", "hello_1.0.tar.xz"):
        shutil.move(source.parent / name, pool / name)
    dists = archive / "dists" / SUITE / "main"
    # The binary package for two architectures, each with its index.
    for architecture in ARCHITECTURES:
        package = root / "build" / f"deb-{architecture}"
        (package / "DEBIAN").mkdir(parents=True)
        (package / "usr" / "share" / "hello").mkdir(parents=True)
        (package / "usr" / "share" / "hello" / "hello.txt").write_text("hello\n")
        (package / "DEBIAN" / "control").write_text(
            f"Package: hello\nVersion: 1.0\nArchitecture: {architecture}\n"
            "Installed-Size: 8\nMaintainer: Test <test@example.org>\nDescription: a test package\n")
        # Debian's modes, whatever the umask: dpkg-deb refuses others.
        for path in [package, *package.rglob("*")]:
            path.chmod(0o755 if path.is_dir() else 0o644)
        run("dpkg-deb", "--root-owner-group", "-b", str(package), str(pool / f"hello_1.0_{architecture}.deb"))
    for kind, index, only in [*(("packages", dists / f"binary-{a}" / "Packages", ["-a", a]) for a in ARCHITECTURES),
                              ("sources", dists / "source" / "Sources", [])]:
        index.parent.mkdir(parents=True)
        index.write_text(run("apt-ftparchive", *only, kind, "pool", cwd=archive).stdout)
        run("xz", "-k", str(index))
    sign_release(archive, gnupg)
    return archive, pool


@pytest.fixture(scope="module")
def gnupg(tmp_path_factory):
    """A throwaway key, and a keyring that holds it and nothing else."""
    home = tmp_path_factory.mktemp("gnupg")
    env = {**os.environ, "GNUPGHOME": str(home)}
    run("gpg", "--batch", "--passphrase", "", "--quick-gen-key", "Test archive <test@example.org>",
        "ed25519", "sign", "never", env=env)
    keyring = home / "keyring.gpg"
    keyring.write_bytes(subprocess.run(["gpg", "--export"], check=True, capture_output=True,
                                       env=env).stdout)
    yield home, keyring
    subprocess.run(["gpgconf", "--kill", "gpg-agent"], env=env, check=False)


@pytest.fixture(scope="module")
def made_archive(tmp_path_factory, gnupg):
    """The archive, made once: dpkg-source, dpkg-deb, apt-ftparchive and gpg
    take a second or so, and each test changes a copy of its own."""
    root = tmp_path_factory.mktemp("made")
    make_archive(root, gnupg[0])
    return root


@pytest.fixture
def archive(tmp_path, gnupg, made_archive):
    home, keyring = gnupg
    for tree in ("build", "debian"):
        shutil.copytree(made_archive / tree, tmp_path / tree, symlinks=True)
    archive = tmp_path / "debian"
    pool = archive / POOL
    def pinned(name):
        data = (pool / name).read_bytes()
        return (f'suite = "{SUITE}"\npath = "{POOL}/{name}"\nsize = {len(data)}\n'
                f'sha256 = "{hashlib.sha256(data).hexdigest()}"\n')
    lock = tmp_path / "lock.toml"
    (tmp_path / "platforms.json").write_text('{"platforms": [{"debian_architecture": "amd64"}]}')
    lock.write_text(textwrap.dedent(f"""\
        [[archive]]
        path = "debian"
        suite = "{SUITE}"

        [[package]]
        name = "hello"
        architecture = "amd64"
        version = "1.0"
        source = "hello"
        source_version = "1.0"
        ship_source = true
        """) + pinned("hello_1.0_amd64.deb") + "".join(
        f'\n[[source]]\nsource = "hello"\nversion = "1.0"\n{pinned(name)}'
        for name in ("hello_1.0.dsc", "hello_1.0.tar.xz")))

    class Archive:
        def __init__(self):
            self.root, self.pool, self.lock, self.keyring = archive, pool, lock, keyring
            self.downloads = tmp_path / "downloads"
            self.gnupg = home

        def main(self, *args, mirror=tmp_path.as_uri()):
            return command.main(["--lock", str(self.lock), "--mirror", mirror,
                                 "--keyring", str(self.keyring), "--downloads", str(self.downloads),
                                 *args])
    return Archive()


def test_the_good_archive_unpacks_and_gives_its_source(archive, tmp_path):
    sysroot, into = tmp_path / "sysroot", tmp_path / "source"
    assert archive.main("fetch", "--architecture", "amd64", "--sysroot", str(sysroot)) == 0
    assert (sysroot / "usr" / "share" / "hello" / "hello.txt").read_text() == "hello\n"
    assert archive.main("sources", "--into", str(into)) == 0
    assert sorted(p.name for p in into.iterdir()) == ["hello_1.0.dsc", "hello_1.0.tar.xz"]
    run("dpkg-source", "-x", str(into / "hello_1.0.dsc"), str(tmp_path / "unpacked"))
    # Kept downloads are used again, checked; a changed one is fetched again.
    deb = (archive.pool / "hello_1.0_amd64.deb").read_bytes()
    kept = archive.downloads / "sha256" / hashlib.sha256(deb).hexdigest()
    kept.chmod(0o644)
    kept.write_bytes(b"changed")
    assert archive.main("fetch", "--architecture", "amd64", "--sysroot", str(sysroot)) == 0
    assert kept.read_bytes() == deb


def change(path):
    """Another byte at the end, the size kept."""
    data = path.read_bytes()
    path.write_bytes(data[:-1] + bytes([data[-1] ^ 1]))


def other_sha256(lock):
    """The lock with the .deb's SHA-256 changed in its first digit."""
    text = lock.read_text()
    found = re.search(r'sha256 = "([0-9a-f])', text)
    return text[:found.start(1)] + ("1" if found[1] == "0" else "0") + text[found.end(1):]


@pytest.mark.parametrize("fault, command, message", [
    (lambda a: change(a.pool / "hello_1.0_amd64.deb"), "fetch",
     r"pool/main/h/hello/hello_1\.0_amd64\.deb, [0-9]+ bytes with the SHA-256 [0-9a-f]{64} that the lock gives, "
     r"is neither in .* nor served whole:\n  .*hello_1\.0_amd64\.deb: SHA-256 [0-9a-f]{64} \([0-9]+ bytes\), but the "
     r"lock gives"),
    (lambda a: change(a.pool / "hello_1.0.tar.xz"), "sources",
     r"hello_1\.0\.tar\.xz: SHA-256 [0-9a-f]{64} \([0-9]+ bytes\), but the lock gives"),
    (lambda a: (a.pool / "hello_1.0.tar.xz").unlink(), "sources",
     r"pool/main/h/hello/hello_1\.0\.tar\.xz: not served"),
    (lambda a: (a.root / "dists" / SUITE / "InRelease").write_text(
        (a.root / "dists" / SUITE / "InRelease").read_text().replace("Suite: test", "Suite: tost")),
     "update", r"dists/test/InRelease: the signature does not verify against"),
    (lambda a: a.lock.write_text(other_sha256(a.lock)), "fetch",
     r"hello_1\.0_amd64\.deb: SHA-256 [0-9a-f]{64} \([0-9]+ bytes\), but the lock gives [0-9a-f]{64}"),
    (lambda a: a.lock.write_text(other_sha256(a.lock)), "verify",
     r"the lock does not match the signed archive:\n  hello 1\.0 \(amd64\): test's signed Packages gives"),
    (lambda a: a.lock.write_text(a.lock.read_text().replace('sha256 = "', 'sha256 = "0', 1)), "fetch",
     r"hello_1\.0_amd64\.deb: size [0-9]+ or sha256 '0[0-9a-f]{64}' is not a size and a SHA-256"),
])
def test_each_fault_fails_with_its_own_message(archive, tmp_path, capsys, fault, command, message):
    fault(archive)
    args = {"fetch": ["fetch", "--architecture", "amd64", "--sysroot", str(tmp_path / "sysroot")],
            "sources": ["sources", "--into", str(tmp_path / "source")]}.get(command, [command])
    assert archive.main(*args) == 1
    err = capsys.readouterr().err
    assert re.search(message, err), err
    assert not (tmp_path / "sysroot").exists()


def test_configures_that_share_the_download_folder_take_turns(archive, tmp_path):
    """Several fetches at once into one download folder, as parallel
    configures run them, again and again: each writes a file of its own
    and waits for the folder's lock, so that every one succeeds."""
    tools = pathlib.Path(command.__file__).resolve().parents[1]
    for round in range(6):
        shutil.rmtree(archive.downloads, ignore_errors=True)
        runs = [subprocess.Popen([sys.executable, "-B", "-m", "debian_sysroot", "--lock", str(archive.lock),
                                  "--mirror", tmp_path.as_uri(), "--keyring", str(archive.keyring),
                                  "--downloads", str(archive.downloads), "fetch", "--architecture", "amd64",
                                  "--sysroot", str(tmp_path / f"sysroot-{round}-{i}")],
                                 env={**os.environ, "PYTHONPATH": str(tools)}, stderr=subprocess.PIPE,
                                 text=True) for i in range(6)]
        failed = [(r.wait(), r.stderr.read()) for r in runs]
        assert [f for f in failed if f[0] != 0] == [], f"round {round}"
    assert not list(archive.downloads.rglob("*.part"))


class FaultyMirror(http.server.BaseHTTPRequestHandler):
    """Serves the test's archive over HTTP on 127.0.0.1, but for the file
    named in `faults`, which it breaks as `faults` says."""

    def do_HEAD(self):
        path = self.server.root / self.path.lstrip("/")
        fault = self.server.faults.get(path.name)
        if fault == "silent":
            self.server.stopped.wait(30)
            return
        if not path.is_file() or fault == "missing":
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Length", str(path.stat().st_size))
        self.end_headers()

    def do_GET(self):
        path = self.server.root / self.path.lstrip("/")
        fault = self.server.faults.get(path.name)
        if fault == "silent":
            # Takes the request, and never answers.
            self.server.stopped.wait(30)
            return
        if fault == "not http":
            self.wfile.write(b"SSH-2.0-nonsense\r\n")
            return
        if not path.is_file():
            self.send_error(404)
            return
        data = path.read_bytes()
        self.send_response(200)
        if fault == "cut short":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.wfile.write(b"%x\r\n%s\r\n" % (16, data[:16]))
            self.close_connection = True
            return
        if fault == "endless":
            self.end_headers()
            self.close_connection = True
            # Bounded, so that the server stops by itself.
            for _ in range(256):
                try:
                    self.wfile.write(b"\0" * (1 << 18))
                except OSError:
                    return
            return
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if fault == "stalled":
            self.wfile.write(data[:16])
            self.wfile.flush()
            time.sleep(3)
            return
        if fault == "drip":
            # A byte every 0.2 s, for ever as a client sees it.
            for byte in data:
                if self.server.stopped.wait(0.2):
                    return
                try:
                    self.wfile.write(bytes([byte]))
                    self.wfile.flush()
                except OSError:
                    return
            return
        self.wfile.write(data)

    def log_message(self, *args):
        pass


@pytest.fixture
def mirror(archive, tmp_path, monkeypatch):
    """The archive behind a faulty HTTP mirror, with short time-outs."""
    monkeypatch.setattr(archives, "ANSWER_TIMEOUT", 1)
    monkeypatch.setattr(archives, "TRIES", 2)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), FaultyMirror)
    server.daemon_threads = True
    server.root, server.faults, server.stopped = tmp_path, {}, threading.Event()
    # Polled often, so that each test's shutdown takes no time.
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.01}, daemon=True)
    thread.start()
    server.url = f"http://127.0.0.1:{server.server_port}"

    def main(*args):
        return command.main(["--lock", str(archive.lock), "--mirror", server.url, "--keyring",
                             str(archive.keyring), "--downloads", str(archive.downloads), *args])
    yield server, main
    server.stopped.set()
    server.shutdown()
    server.server_close()


@pytest.mark.parametrize("fault, message", [
    ("stalled", r"hello_1\.0_amd64\.deb: the download broke off, 2 tries \(no byte for 1 s, after 16 bytes\)"),
    ("cut short", r"hello_1\.0_amd64\.deb: the download broke off, 2 tries \(IncompleteRead"),
    ("not http", r"hello_1\.0_amd64\.deb: the download broke off, 2 tries \(BadStatusLine"),
    ("endless", r"hello_1\.0_amd64\.deb: more than the [0-9]+ bytes that the lock gives"),
    ("missing", r"hello_1\.0_amd64\.deb: not served \(HTTP 404"),
])
def test_each_fault_in_transit_fails_saying_what_broke(mirror, archive, tmp_path, capsys, fault, message):
    server, main = mirror
    server.faults["hello_1.0_amd64.deb"] = fault
    if fault == "missing":
        (archive.pool / "hello_1.0_amd64.deb").unlink()
    assert main("fetch", "--architecture", "amd64", "--sysroot", str(tmp_path / "sysroot")) == 1
    err = capsys.readouterr().err
    assert re.search(message, err), err
    assert "Traceback" not in err
    assert not list(archive.downloads.rglob("*.part"))
    # Whole again, the same folder fetches it.
    server.faults.clear()
    if fault != "missing":
        assert main("fetch", "--architecture", "amd64", "--sysroot", str(tmp_path / "sysroot")) == 0


DEB = "hello_1.0_amd64.deb"


def deb_sha256(archive):
    return hashlib.sha256((archive.pool / DEB).read_bytes()).hexdigest()


def fetch_command(lock, mirror, downloads, keyring, sysroot):
    """The fetch as configure runs it: a process of its own."""
    return [sys.executable, "-B", "-m", "debian_sysroot", "--lock", str(lock), "--mirror", mirror,
            "--keyring", str(keyring), "--downloads", str(downloads), "fetch", "--architecture", "amd64",
            "--sysroot", str(sysroot)]


TOOLS_ENV = {**os.environ, "PYTHONPATH": str(pathlib.Path(command.__file__).resolve().parents[1])}


def eventually(condition, seconds=10):
    """Whether `condition()` holds within `seconds`."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.05)
    return False


@pytest.mark.parametrize("fault, message, most", [
    # The deadline: 2 s and 750 bytes at 400 bytes/s.
    ("drip", r"hello_1\.0_amd64\.deb: [0-9]+ of [0-9]+ bytes in [0-9]+ s, slower than 400 bytes/s: the source is "
             r"too slow", 6),
    # Asked once: three tries would take 6 s.
    ("silent", r"hello_1\.0_amd64\.deb: no answer within 2 s", 4),
])
def test_a_slow_or_silent_mirror_is_given_up_in_seconds(mirror, archive, tmp_path, capsys, monkeypatch, fault,
                                                          message, most):
    server, main = mirror
    monkeypatch.setattr(archives, "ANSWER_TIMEOUT", 2)
    monkeypatch.setattr(archives, "TRIES", 3)
    monkeypatch.setattr(archives, "LOWEST_RATE", 400)
    server.faults[DEB] = fault
    started = time.monotonic()
    assert main("fetch", "--architecture", "amd64", "--sysroot", str(tmp_path / "sysroot")) == 1
    took = time.monotonic() - started
    err = capsys.readouterr().err
    assert re.search(message, err), err
    assert took < most, f"{took:.1f} s"


def test_a_silent_mirror_is_asked_once_and_the_archive_of_record_serves(mirror, archive, tmp_path, monkeypatch):
    """Every file of the mirror unanswered: the first costs the time-out,
    the next are taken from the archive of record at once."""
    server, main = mirror
    monkeypatch.setattr(archives, "ANSWER_TIMEOUT", 2)
    for name in (DEB, "hello_1.0.dsc", "hello_1.0.tar.xz"):
        server.faults[name] = "silent"
    started = time.monotonic()
    assert main("--record", tmp_path.as_uri(), "sources", "--into", str(tmp_path / "source")) == 0
    took = time.monotonic() - started
    assert sorted(p.name for p in (tmp_path / "source").iterdir()) == ["hello_1.0.dsc", "hello_1.0.tar.xz"]
    assert took < 4, f"{took:.1f} s"


@pytest.mark.parametrize("fault, answer", [(None, True), ("missing", False), ("silent", archives.Unreachable)])
def test_served_tells_not_served_from_cannot_be_reached(mirror, archive, fault, answer):
    server, _ = mirror
    server.faults[DEB] = fault
    url = f"{server.url}/debian/pool/main/h/hello/{DEB}"
    if isinstance(answer, bool):
        assert archives.served(url) is answer
    else:
        with pytest.raises(answer, match=rf"{DEB}: no answer within 1 s"):
            archives.served(url)


def test_update_fails_where_the_archive_cannot_be_asked(mirror, archive, capsys):
    """A source file that the mirror leaves unanswered is not taken for
    one that it does not serve: the version is not passed over."""
    server, main = mirror
    server.faults["hello_1.0.tar.xz"] = "silent"
    before = archive.lock.read_text()
    assert main("update") == 1
    out = capsys.readouterr()
    assert "hello_1.0.tar.xz: no answer within 1 s" in out.err, out.err
    assert "passed over" not in out.out
    assert archive.lock.read_text() == before


def test_a_killed_configure_leaves_no_fetch_holding_the_lock(mirror, archive, tmp_path):
    """The configure killed (SIGKILL) while its fetch waits on a silent
    mirror: the fetch ends with it, and the next configure goes on."""
    server, _ = mirror
    server.faults[DEB] = "silent"
    configure = subprocess.Popen([sys.executable, "-c", "import subprocess, sys; subprocess.run(sys.argv[1:])",
                                  *fetch_command(archive.lock, server.url, archive.downloads, archive.keyring,
                                                 tmp_path / "sysroot")], env=TOOLS_ENV)
    lock = archive.downloads / "locks" / deb_sha256(archive)
    assert eventually(lambda: lock.exists() and "process" in lock.read_text())
    fetch = int(re.match(r"process ([0-9]+)", lock.read_text())[1])
    configure.kill()
    configure.wait()

    def gone():
        try:
            return pathlib.Path(f"/proc/{fetch}/stat").read_text().split(") ")[1][0] == "Z"
        except FileNotFoundError:
            return True
    assert eventually(gone, 5), "the fetch outlived its configure"
    started = time.monotonic()
    assert archive.main("fetch", "--architecture", "amd64", "--sysroot", str(tmp_path / "sysroot")) == 0
    assert time.monotonic() - started < 5


def test_a_lock_held_too_long_is_named_and_the_file_fetched_alongside(archive, tmp_path, capsys, monkeypatch):
    monkeypatch.setattr(archives, "LOCK_WAIT", 1)
    (archive.downloads / "locks").mkdir(parents=True)
    with open(archive.downloads / "locks" / deb_sha256(archive), "a+") as held:
        held.write("process 4242 (a configure that hangs)\n")
        held.flush()
        fcntl.flock(held, fcntl.LOCK_EX)
        assert archive.main("fetch", "--architecture", "amd64", "--sysroot", str(tmp_path / "sysroot")) == 0
    assert (f"{DEB}: process 4242 (a configure that hangs) has been fetching it for 1 s: fetching it alongside"
            in capsys.readouterr().out)


def test_the_part_of_a_killed_fetch_is_removed_by_the_next(mirror, archive, tmp_path):
    server, main = mirror
    server.faults[DEB] = "drip"
    fetch = subprocess.Popen(fetch_command(archive.lock, server.url, archive.downloads, archive.keyring,
                                           tmp_path / "sysroot"), env=TOOLS_ENV)
    store = archive.downloads / "sha256"
    assert eventually(lambda: any(p.stat().st_size for p in store.glob("*.part")))
    fetch.kill()
    fetch.wait()
    assert list(store.glob("*.part"))
    server.faults.clear()
    assert main("fetch", "--architecture", "amd64", "--sysroot", str(tmp_path / "sysroot")) == 0
    assert not list(store.glob("*.part"))


def test_two_locks_that_share_a_store_never_see_each_others_bytes(archive, tmp_path):
    """Ours and another lock that pins a changed hello (one more file) at
    the same pool path, through mirrors whose names once filed into one
    folder (m/x and m_x), fetch at once into one store, again and again:
    each sysroot holds its own lock's package, and says so."""
    ours = tmp_path / "m" / "x"
    shutil.copytree(archive.root, ours / "debian")
    tree = tmp_path / "build" / "changed"
    shutil.copytree(tmp_path / "build" / "deb-amd64", tree)
    (tree / "usr" / "share" / "hello" / "extra.txt").write_text("not locked\n")
    theirs = tmp_path / "m_x" / "debian" / "pool" / "main" / "h" / "hello"
    theirs.mkdir(parents=True)
    run("dpkg-deb", "--root-owner-group", "-b", str(tree), str(theirs / DEB))
    data = (theirs / DEB).read_bytes()
    their_lock = tmp_path / "their-lock.toml"
    their_lock.write_text(textwrap.dedent(f"""\
        [[archive]]
        path = "debian"
        suite = "{SUITE}"

        [[package]]
        name = "hello"
        architecture = "amd64"
        version = "1.0"
        source = "hello"
        source_version = "1.0"
        suite = "{SUITE}"
        path = "pool/main/h/hello/{DEB}"
        size = {len(data)}
        sha256 = "{hashlib.sha256(data).hexdigest()}"
        """))
    sides = {"ours": (archive.lock, ours.as_uri(), deb_sha256(archive)),
             "theirs": (their_lock, theirs.parents[4].as_uri(), hashlib.sha256(data).hexdigest())}
    for round in range(8):
        shutil.rmtree(archive.downloads, ignore_errors=True)
        runs = {(side, i): subprocess.Popen(fetch_command(lock, uri, archive.downloads, archive.keyring,
                                                          tmp_path / f"sysroot-{side}-{round}-{i}"),
                                            env=TOOLS_ENV, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                for side, (lock, uri, _) in sides.items() for i in range(3)}
        for (side, i), process in runs.items():
            assert process.wait() == 0, process.stderr.read()
            sysroot = tmp_path / f"sysroot-{side}-{round}-{i}"
            manifest = json.loads((sysroot / commands.MANIFEST).read_text())
            assert manifest["packages"][0]["sha256"] == sides[side][2]
            assert (sysroot / "usr" / "share" / "hello" / "extra.txt").exists() == (side == "theirs"), round
            process.stderr.close()


def test_the_store_serves_any_mirror_name_with_no_network(archive, tmp_path):
    """Filled through one mirror; then the mirror is gone and another is
    named, which cannot be reached (port 9 refuses)."""
    assert fetch_and_sources(archive, tmp_path) == (0, 0)
    shutil.rmtree(tmp_path / "sysroot")
    shutil.rmtree(archive.root)
    assert fetch_and_sources(archive, tmp_path, mirror="http://127.0.0.1:9") == (0, 0)


def test_files_of_the_old_layout_move_into_the_store(archive, tmp_path):
    old = archive.downloads / "deb.debian.org_debian" / "pool" / "main" / "h" / "hello"
    old.mkdir(parents=True)
    for name in (DEB, "hello_1.0.dsc", "hello_1.0.tar.xz"):
        shutil.copy(archive.pool / name, old / name)
    expected = sorted(hashlib.sha256((old / n).read_bytes()).hexdigest() for n in os.listdir(old))
    shutil.rmtree(archive.root)
    assert fetch_and_sources(archive, tmp_path, mirror="http://127.0.0.1:9") == (0, 0)
    assert list(old.iterdir()) == []
    assert sorted(p.name for p in (archive.downloads / "sha256").iterdir()) == expected


def test_a_write_error_here_is_not_blamed_on_the_archive(mirror, archive, tmp_path, capsys):
    server, main = mirror
    # The download's own file is /dev/full: no space left on this machine.
    deb = hashlib.sha256((archive.pool / "hello_1.0_amd64.deb").read_bytes()).hexdigest()
    (archive.downloads / "sha256").mkdir(parents=True)
    (archive.downloads / "sha256" / f"{deb}.{os.getpid()}.part").symlink_to("/dev/full")
    assert main("fetch", "--architecture", "amd64", "--sysroot", str(tmp_path / "sysroot")) == 1
    err = capsys.readouterr().err
    assert "writing the download failed on this machine ([Errno 28] No space left on device)" in err, err
    assert "not served" not in err


def built(tmp_path, name, entries, installed_size=None):
    """A .deb named `name` whose data archive holds `entries`, in order:
    (path, kind, value, mode), kind a tarfile type (file content, or a
    link's target); Installed-Size as dpkg counts it unless given."""
    def info(path, kind, size=0, mode=0o644, link=""):
        member = tarfile.TarInfo(path)
        member.type, member.size, member.mode, member.linkname = kind, size, mode, link
        return member

    def tar(path, members):
        with tarfile.open(path, "w:gz", compresslevel=1) as archive:
            for member, data in members:
                archive.addfile(member, data)
    members = []
    for path, kind, value, mode in entries:
        data = value if kind == tarfile.REGTYPE else b""
        members.append((info(path, kind, len(data), mode, "" if kind == tarfile.REGTYPE else value),
                        io.BytesIO(data) if kind == tarfile.REGTYPE else None))
    if installed_size is None:
        installed_size = sum(-(-m.size // 1024) or 1 for m, _ in members)
    size = f"Installed-Size: {installed_size}\n" if installed_size != "" else ""
    control = (f"Package: {name}\nVersion: 1\nArchitecture: amd64\n{size}"
               "Maintainer: Test <test@example.org>\nDescription: test\n").encode()
    work = tmp_path / "debs" / name
    work.mkdir(parents=True)
    (work / "debian-binary").write_text("2.0\n")
    tar(work / "control.tar.gz", [(info("./control", tarfile.REGTYPE, len(control)), io.BytesIO(control))])
    tar(work / "data.tar.gz", members)
    run("ar", "rc", str(tmp_path / f"{name}.deb"), "debian-binary", "control.tar.gz", "data.tar.gz", cwd=work)
    return tmp_path / f"{name}.deb"


def folder(path, mode=0o755):
    return (path, tarfile.DIRTYPE, "", mode)


def link(path, target):
    return (path, tarfile.SYMTYPE, target, 0o777)


def file(path, data=b"data\n", mode=0o644):
    return (path, tarfile.REGTYPE, data, mode)


USR_LIB = [folder("./"), folder("./usr/"), folder("./usr/lib/")]


def unpack(deb_path, sysroot):
    sysroot.mkdir(exist_ok=True)
    deb = debs.of_path(deb_path)
    with deb.file:
        links = debs.unpack(deb, debs.fields_of(deb), sysroot)
        debs.leading_out(deb, links, sysroot)


def test_an_absolute_link_points_inside_the_sysroot(tmp_path):
    """One package's absolute link, and another package's file under it:
    the file lands inside the sysroot, where the link points on the system
    the packages are for, and nothing is written outside."""
    outside = tmp_path / "outside"
    outside.mkdir()
    first = built(tmp_path, "a", [*USR_LIB, link("./usr/lib/abs-escape", str(outside))])
    second = built(tmp_path, "b", [*USR_LIB, folder("./usr/lib/abs-escape/"),
                                   file("./usr/lib/abs-escape/pwned", b"pwned\n")])
    sysroot = tmp_path / "sysroot"
    for deb in (first, second):
        unpack(deb, sysroot)
    assert list(outside.iterdir()) == []
    assert (sysroot / str(outside).lstrip("/") / "pwned").read_text() == "pwned\n"


# Each package that must be refused, by its entries in order, and what the
# refusal says after the package's name.
REFUSED = [
    ([*USR_LIB, link("./usr/lib/rel-escape", "../../../../../../../../../../outside")],
     r"the link /usr/lib/rel-escape -> \.\./\.\./(\.\./)+outside: it leads out of the sysroot"),
    # Inside as text, but a/.. is the sysroot's parent once a is followed.
    ([*USR_LIB, link("./usr/lib/a", "../.."), link("./usr/lib/b", "a/../..")],
     r"the link /usr/lib/b -> a/\.\./\.\.: it leads out of the sysroot"),
    # Inside when made, as s is not there yet; the folder entry would then
    # change the mode of a folder beside the sysroot.
    ([*USR_LIB, link("./usr/lib/v", "s/../../../victim"), link("./usr/lib/s", "../.."),
      folder("./usr/lib/v/", 0o777)],
     r"/usr/lib/v: it would lie outside the sysroot .*, through a link"),
    # Inside when made, outside once the later link is there.
    ([*USR_LIB, link("./usr/lib/v", "s/../../../victim"), link("./usr/lib/s", "../..")],
     r"the link /usr/lib/v -> s/\.\./\.\./\.\./victim: it leads out of the sysroot .*, through another link"),
    ([folder("./"), file("/absolute/file")],
     r"/absolute/file: cannot be unpacked there \(its folder is in no package unpacked before it: absolute\)"),
    ([*USR_LIB, folder("./usr/lib/x/"), link("./usr/lib/x", "y")],
     r"/usr/lib/x: cannot be unpacked there \(a folder of that name lies there already, where it is a link"),
    ([*USR_LIB, link("./usr/lib/a", "b"), link("./usr/lib/b", "a"), file("./usr/lib/a/f")],
     r"/usr/lib/a/f: the links on its path loop \(40 followed\)"),
    ([*USR_LIB, file("./usr/lib/f"), ("./usr/lib/hard", tarfile.LNKTYPE, "./usr/lib/f", 0o644)],
     r"/usr/lib/hard: it is neither a file, a folder nor a symbolic link"),
    ([*USR_LIB, ("./usr/lib/fifo", tarfile.FIFOTYPE, "", 0o644)],
     r"/usr/lib/fifo: it is neither a file, a folder nor a symbolic link"),
    ([*USR_LIB, ("./usr/lib/null", tarfile.CHRTYPE, "", 0o644)],
     r"/usr/lib/null: it is neither a file, a folder nor a symbolic link"),
    ([folder("./"), file("./../victim/f")], r"/\.\./victim/f: it would lie outside the sysroot"),
]


@pytest.mark.parametrize("entries, message", REFUSED)
def test_a_package_that_would_reach_outside_is_refused_first(tmp_path, entries, message):
    """Refused, naming the package and the entry, before anything outside
    the sysroot is made or changed: here a folder beside it."""
    deb = built(tmp_path, "evil", entries)
    victim = tmp_path / "victim"
    victim.mkdir(mode=0o700)
    with pytest.raises(archives.VerifyError, match=rf"^evil\.deb: {message}.*; the package is refused$"):
        unpack(deb, tmp_path / "sysroot")
    assert (victim.stat().st_mode & 0o7777, list(victim.iterdir())) == (0o700, [])


@pytest.mark.parametrize("installed_size, message", [
    (1, r"bomb\.deb: /usr/lib/zeros: its files pass [0-9]+ bytes, more than the package's Installed-Size"),
    ("", r"bomb\.deb: Installed-Size: none is not a size in KiB, so its unpacked size has no bound"),
])
def test_a_package_that_unpacks_past_its_installed_size_is_refused(tmp_path, installed_size, message):
    """8 MiB of zeros in a package that says it holds 1 KiB, or does not
    say: refused before the file is written."""
    deb = built(tmp_path, "bomb", [*USR_LIB, file("./usr/lib/zeros", bytes(8 << 20))], installed_size)
    with pytest.raises(archives.VerifyError, match=message):
        unpack(deb, tmp_path / "sysroot")
    assert not (tmp_path / "sysroot" / "usr" / "lib" / "zeros").exists()


def test_a_large_package_unpacks_in_little_memory(tmp_path):
    """A 256 MiB file unpacks under a 192 MiB limit on the address space:
    the package is streamed, not read whole."""
    deb = built(tmp_path, "large", [*USR_LIB, file("./usr/lib/zeros", bytes(256 << 20))])
    tools = pathlib.Path(debs.__file__).resolve().parents[1]
    sysroot = tmp_path / "sysroot"
    sysroot.mkdir()
    script = textwrap.dedent(f"""\
        import resource, sys
        resource.setrlimit(resource.RLIMIT_AS, (192 << 20, 192 << 20))
        from debian_sysroot import deb as debs
        deb = debs.of_path({str(deb)!r})
        debs.unpack(deb, debs.fields_of(deb), {str(sysroot)!r})
        """)
    done = subprocess.run([sys.executable, "-B", "-c", script], env={**os.environ, "PYTHONPATH": str(tools)},
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "sysroot" / "usr" / "lib" / "zeros").stat().st_size == 256 << 20


def test_set_id_bits_and_folders_that_the_world_writes_are_dropped(tmp_path):
    deb = built(tmp_path, "modes", [*USR_LIB, folder("./usr/lib/tmp/", 0o1777), file("./usr/lib/su", mode=0o6755),
                                    file("./usr/lib/plain", mode=0o640)])
    unpack(deb, tmp_path / "sysroot")
    lib = tmp_path / "sysroot" / "usr" / "lib"
    assert [(lib / n).stat().st_mode & 0o7777 for n in ("tmp", "su", "plain")] == [0o775, 0o755, 0o640]


def test_every_fetch_checks_the_unpacked_files(archive, tmp_path, capsys):
    sysroot = tmp_path / "sysroot"
    assert archive.main("fetch", "--architecture", "amd64", "--sysroot", str(sysroot)) == 0
    hello = sysroot / "usr" / "share" / "hello" / "hello.txt"
    for fault in (lambda: hello.write_text("edited\n"), hello.unlink):
        fault()
        capsys.readouterr()
        assert archive.main("fetch", "--architecture", "amd64", "--sysroot", str(sysroot)) == 0
        assert "1 entries changed or gone since the packages were unpacked" in capsys.readouterr().out
        assert hello.read_text() == "hello\n"


def fetch_and_sources(archive, tmp_path, records=None, mirror=None):
    extra = ["--record", records] if records else []
    where = {"mirror": mirror} if mirror else {}
    return (archive.main(*extra, "fetch", "--architecture", "amd64", "--sysroot", str(tmp_path / "sysroot"),
                         **where),
            archive.main(*extra, "sources", "--into", str(tmp_path / "source"), **where))


def test_with_every_file_kept_no_archive_is_read(archive, tmp_path):
    """Offline: the download folder alone, with the mirror gone."""
    assert fetch_and_sources(archive, tmp_path) == (0, 0)
    shutil.rmtree(tmp_path / "sysroot")
    shutil.rmtree(archive.root)
    assert fetch_and_sources(archive, tmp_path) == (0, 0)
    assert (tmp_path / "sysroot" / "usr" / "share" / "hello" / "hello.txt").exists()


def test_a_version_gone_from_the_index_is_taken_from_the_pool(archive, tmp_path):
    """Debian moved on: no index lists the locked version, the pool still
    holds it."""
    shutil.rmtree(archive.root / "dists")
    assert fetch_and_sources(archive, tmp_path) == (0, 0)


def test_a_version_gone_from_the_mirror_is_taken_from_an_archive_of_record(archive, tmp_path, capsys):
    record = tmp_path / "snapshot" / "debian" / "20261220T000000Z"
    shutil.copytree(archive.root, record)
    shutil.rmtree(archive.root / "pool")
    assert fetch_and_sources(archive, tmp_path) == (1, 1)
    assert "name them in XYZ_DEBIAN_ARCHIVES_OF_RECORD" in capsys.readouterr().err
    template = (tmp_path / "snapshot").as_uri() + "/{path}/20261220T000000Z"
    assert fetch_and_sources(archive, tmp_path, records=template) == (0, 0)


@pytest.mark.parametrize("fields, lock_date, message", [
    ({"Date": "Sat, 19 Dec 2026 00:00:00 UTC", "Valid_Until": "Sun, 20 Dec 2026 00:00:00 UTC"}, "",
     r"dists/test/InRelease: stale, valid until Sun, 20 Dec 2026 00:00:00 UTC, and it is .* \(Date: "
     r"Sat, 19 Dec 2026 00:00:00 UTC\)"),
    ({"Date": "Sat, 19 Dec 2026 00:00:00 UTC"}, "Sun, 20 Dec 2026 00:00:00 UTC",
     r"dists/test/InRelease: Date Sat, 19 Dec 2026 00:00:00 UTC is older than Sun, 20 Dec 2026 00:00:00 UTC, "
     r"the index that the lock was made from"),
])
def test_update_refuses_a_stale_index(archive, capsys, fields, lock_date, message):
    sign_release(archive.root, archive.gnupg, **fields)
    if lock_date:
        archive.lock.write_text(archive.lock.read_text().replace(f'suite = "{SUITE}"\n',
                                                                 f'suite = "{SUITE}"\ndate = "{lock_date}"\n', 1))
    before = archive.lock.read_text()
    for name in ("update", "verify"):
        assert archive.main(name) == 1
        err = capsys.readouterr().err
        assert re.search(message, err), err
    assert archive.lock.read_text() == before


def test_update_pins_a_platform_that_the_lock_lacks(archive, capsys):
    (archive.lock.parent / "platforms.json").write_text(
        '{"platforms": [{"debian_architecture": "amd64"}, {"debian_architecture": ""}, '
        '{"debian_architecture": "arm64"}]}')
    assert archive.main("update") == 0
    assert "arm64: pinning hello, which the lock lacks for this release platform" in capsys.readouterr().out
    pins = locks.load(archive.lock).packages
    assert [(p.name, p.architecture, p.path) for p in pins] == [
        ("hello", "amd64", "pool/main/h/hello/hello_1.0_amd64.deb"),
        ("hello", "arm64", "pool/main/h/hello/hello_1.0_arm64.deb")]
    assert pins[1].sha256 == hashlib.sha256((archive.pool / "hello_1.0_arm64.deb").read_bytes()).hexdigest()
    assert archive.main("fetch", "--architecture", "arm64", "--sysroot", str(archive.lock.parent / "arm")) == 0


def test_a_suite_that_lacks_an_architecture_is_passed_over_for_it_and_said(archive, tmp_path, capsys):
    """A second suite, as a security suite that has dropped arm64: its
    signed index lists amd64 alone, and has no binary-arm64 index."""
    security = archive.root / "dists" / "test-security"
    shutil.copytree(archive.root / "dists" / SUITE, security)
    shutil.rmtree(security / "main" / "binary-arm64")
    sign_release(archive.root, archive.gnupg, suite="test-security", Architectures="amd64", Origin="Debian",
                 Version="12")
    (archive.lock.parent / "platforms.json").write_text(
        '{"platforms": [{"debian_architecture": "amd64"}, {"debian_architecture": "arm64"}]}')
    archive.lock.write_text(archive.lock.read_text().replace(
        "\n[[package]]", '\n[[archive]]\npath = "debian"\nsuite = "test-security"\n\n[[package]]', 1))
    lacking = "test-security does not carry arm64: the release platforms of arm64 get no updates from it"

    assert archive.main("update") == 0
    assert f"{lacking}: passed over for it" in capsys.readouterr().out
    suites = locks.load(archive.lock).archives
    assert [(s.suite, s.architectures, s.distro) for s in suites] == [(SUITE, ("amd64", "arm64"), ""),
                                                                    ("test-security", ("amd64",), "debian-12")]
    assert {(p.architecture, p.suite) for p in locks.load(archive.lock).packages} == {("amd64", SUITE),
                                                                                    ("arm64", SUITE)}
    assert archive.main("verify") == 0
    assert lacking in capsys.readouterr().out
    assert archive.main("fetch", "--architecture", "arm64", "--sysroot", str(tmp_path / "arm")) == 0
    assert lacking in capsys.readouterr().out
    # Each unpacked package's distro is its suite's, as the lock gives it.
    manifest = json.loads((tmp_path / "arm" / commands.MANIFEST).read_text())
    assert [(p["name"], p["distro"]) for p in manifest["packages"]] == [("hello", "")]
    (tmp_path / "vulnerabilities.toml").write_text("")
    assert archive.main("newer", "--table", str(tmp_path / "vulnerabilities.toml")) == 0
    assert f"{lacking}: passed over for it" in capsys.readouterr().out

    # A lock that no longer says what the suites carry, or of which
    # release they are, fails verify.
    archive.lock.write_text(archive.lock.read_text().replace('distro = "debian-12"', 'distro = "debian-13"'))
    assert archive.main("verify") == 1
    assert ("test-security: the lock gives its distro as debian-13, but its signed index names debian-12"
            in capsys.readouterr().err)
    archive.lock.write_text(archive.lock.read_text().replace('distro = "debian-13"', 'distro = "debian-12"'))
    archive.lock.write_text(archive.lock.read_text().replace('architectures = ["amd64"]',
                                                             'architectures = ["amd64", "arm64"]'))
    assert archive.main("verify") == 1
    assert ("test-security: the lock says it carries amd64, arm64 of the release platforms' architectures, "
            "but its signed index lists amd64") in capsys.readouterr().err


def test_update_pins_every_file_and_verify_agrees(archive, capsys):
    before = locks.load(archive.lock)
    assert archive.main("update") == 0
    after = locks.load(archive.lock)
    # The same pins, and the date of the index they were read from.
    assert (after.packages, after.sources) == (before.packages, before.sources)
    assert after.archives[0].date == archives.Archive(archive.root.parent.as_uri() + "/debian", SUITE,
                                                      archive.downloads, archive.keyring).release()["Date"]
    assert archive.main("verify") == 0
    assert "the lock's 1 packages and 2 source files match the signed archive" in capsys.readouterr().out


def test_a_deb_that_dpkg_deb_refuses_fails_naming_it(archive, tmp_path, capsys):
    """Pinned as it is, but no .deb: the lock's hash matches, dpkg-deb
    refuses it."""
    deb = archive.pool / "hello_1.0_amd64.deb"
    old = hashlib.sha256(deb.read_bytes()).hexdigest()
    deb.write_bytes(b"not a deb\n")
    text = archive.lock.read_text().replace(old, hashlib.sha256(deb.read_bytes()).hexdigest())
    archive.lock.write_text(re.sub(r"size = [0-9]+\n", f"size = {deb.stat().st_size}\n", text, count=1))
    assert archive.main("fetch", "--architecture", "amd64", "--sysroot", str(tmp_path / "sysroot")) == 1
    err = capsys.readouterr().err
    assert re.search(r"hello_1\.0_amd64\.deb: `dpkg-deb -f` failed \(2\): dpkg-deb: error: .* is not a Debian "
                     r"format archive", err), err
    assert "Traceback" not in err


def publish_newer(archive, cves, source=False, version="1.1"):
    """hello `version` in the archive, whose .deb's changelog names `cves`
    in its entry; with its source too, where `source`."""
    changelog = textwrap.dedent(f"""\
        hello ({version}) test; urgency=high

          * Fix {', '.join(cves) or 'nothing'}.

         -- Test <test@example.org>  Mon, 21 Dec 2026 00:00:00 +0000

        hello (1.0) test; urgency=low

          * Made by the test, and CVE-2020-0001 mended long ago.

         -- Test <test@example.org>  Sun, 20 Dec 2026 00:00:00 +0000
        """)
    package = archive.root.parent / "build" / f"deb-{version}"
    (package / "DEBIAN").mkdir(parents=True)
    (package / "usr" / "share" / "doc" / "hello").mkdir(parents=True)
    (package / "usr" / "share" / "doc" / "hello" / "changelog.Debian.gz").write_bytes(
        gzip.compress(changelog.encode(), mtime=0))
    (package / "DEBIAN" / "control").write_text(
        f"Package: hello\nVersion: {version}\nArchitecture: amd64\n"
        "Maintainer: Test <test@example.org>\nDescription: a test package\n")
    for path in [package, *package.rglob("*")]:
        path.chmod(0o755 if path.is_dir() else 0o644)
    run("dpkg-deb", "--root-owner-group", "-b", str(package), str(archive.pool / f"hello_{version}_amd64.deb"))
    if source:
        tree = archive.root.parent / "build" / f"hello-{version}"
        shutil.copytree(archive.root.parent / "build" / "hello-1.0", tree)
        (tree / "debian" / "changelog").write_text(changelog)
        run("dpkg-source", "-b", tree.name, cwd=tree.parent)
        for name in (f"hello_{version}.dsc", f"hello_{version}.tar.xz"):
            shutil.move(tree.parent / name, archive.pool / name)
    dists = archive.root / "dists" / SUITE / "main"
    for kind, index, only in [*(("packages", dists / f"binary-{a}" / "Packages", ["-a", a]) for a in ARCHITECTURES),
                              ("sources", dists / "source" / "Sources", [])]:
        index.write_text(run("apt-ftparchive", *only, kind, "pool", cwd=archive.root).stdout)
        run("xz", "-kf", str(index))
    sign_release(archive.root, archive.gnupg)


ROW = """
[[cve]]
id = "CVE-2026-0001"
source = "hello"
mended_in = "1.1"
fault = "A fault."
files = ["hello.c"]
functions = ["hello"]
state = "not_affected"
justification = "code_not_present"
reasoning = "Not linked."
"""


@pytest.mark.parametrize("cves, table, source, status, message", [
    (["CVE-2026-0001"], ROW, False, 0, "hello 1.1 (test), newer than the linked 1.0: 1 CVEs in its changelog, "
                                       "1 answered by rows"),
    (["CVE-2026-0001", "CVE-2026-0002"], ROW, False, 1,
     "CVE-2026-0002: hello 1.1 mends it (hello_1.1_amd64.deb: /usr/share/doc/hello/changelog.Debian.gz), and "
     "packaging/vulnerabilities.toml has no row for it"),
    (["CVE-2026-0001"], ROW.replace('mended_in = "1.1"', 'mended_in = "1.2"'), False, 1,
     "CVE-2026-0001: its row says hello 1.2 mends it, but"),
    ([], ROW, False, 1, "CVE-2026-0001: no newer version of hello that the archive serves names it"),
    # A row of a CVE that no version mends yet: it answers no newer version,
    # until one names the CVE.
    ([], ROW.replace('mended_in = "1.1"\n', ''), False, 0, "0 CVEs in its changelog, 0 answered by rows"),
    (["CVE-2026-0001"], ROW.replace('mended_in = "1.1"\n', ''), False, 1,
     "CVE-2026-0001: its row says that no version of hello mends it yet, but hello_1.1_amd64.deb: "
     "/usr/share/doc/hello/changelog.Debian.gz names it under 1.1: move the lock"),
    (["CVE-2026-0001"], ROW, True, 1, "test serves the whole source of hello 1.1, newer than the locked 1.0: "
                                      "move the lock"),
    (["CVE-2026-0009"], '[[not_linked]]\nsource = "hello"\nwhy = "headers"\n', False, 0,
     "1 CVEs in its changelog, no program links its code"),
])
def test_newer_versions_must_have_their_cves_answered(archive, tmp_path, capsys, cves, table, source, status,
                                                      message):
    publish_newer(archive, cves, source)
    (tmp_path / "vulnerabilities.toml").write_text(table)
    assert archive.main("newer", "--table", str(tmp_path / "vulnerabilities.toml")) == status
    out = capsys.readouterr()
    assert message in out.out + out.err


def test_newer_fails_on_a_changelog_that_it_cannot_read(archive, tmp_path, capsys):
    publish_newer(archive, ["CVE-2026-0001"])
    (archive.pool / "hello_1.1_amd64.deb").unlink()
    (tmp_path / "vulnerabilities.toml").write_text(ROW)
    assert archive.main("newer", "--table", str(tmp_path / "vulnerabilities.toml")) == 1
    assert "hello_1.1_amd64.deb: not served" in capsys.readouterr().err
