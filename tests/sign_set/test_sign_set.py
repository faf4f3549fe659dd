# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The signing of a finished set, on what it can be shown without keys:
the ZIP with one member rewritten, the SBOM's serial number as the SBOM
writer gives it, and each set that it refuses before it writes."""

import copy
import io
import json
import os
import random
import re
import subprocess
import zipfile

import pytest

import notices_sbom.sbom as sbom_writer
import sign_set.__main__ as sign_set


def zip_of(members):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in members.items():
            archive.writestr(zipfile.ZipInfo(name, (2027, 1, 5, 0, 0, 0)), content, zipfile.ZIP_DEFLATED)
    return data.getvalue()


def words(seed):
    """Text of words from a fixed seed, which deflate's levels pack apart."""
    rng = random.Random(seed)
    vocabulary = [bytes(rng.choice(b"abcdefghij") for _ in range(rng.randrange(2, 9))) for _ in range(300)]
    return b" ".join(rng.choice(vocabulary) for _ in range(20000))


MEMBERS = {"xyz-1.0.0-win32/LICENSE.txt": words(1), "xyz-1.0.0-win32/xyz.exe": b"MZ" + words(2),
           "xyz-1.0.0-win32/README.txt": b"read me\r\n" * 30}


def test_a_member_rewritten_with_its_own_bytes_gives_the_same_zip():
    data = zip_of(MEMBERS)
    assert sign_set.with_member(data, "xyz-1.0.0-win32/xyz.exe", MEMBERS["xyz-1.0.0-win32/xyz.exe"]) == data


def test_a_member_rewritten_with_other_bytes_leaves_the_others_and_reads_back():
    program = b"MZ signed" + words(3)
    data = sign_set.with_member(zip_of(MEMBERS), "xyz-1.0.0-win32/xyz.exe", program)
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        assert archive.testzip() is None
        assert {m: archive.read(m) for m in archive.namelist()} == {**MEMBERS, "xyz-1.0.0-win32/xyz.exe": program}
        assert archive.namelist() == list(MEMBERS)
    assert data == zip_of({**MEMBERS, "xyz-1.0.0-win32/xyz.exe": program})


def test_the_serial_number_is_the_sbom_writers_for_the_new_hashes():
    bom = {"bomFormat": "CycloneDX", "components": [{"hashes": [{"alg": "SHA-256", "content": "aa"}]}]}
    written = sbom_writer.with_serial_number(copy.deepcopy(bom))
    changed = sign_set.with_serial_number(sign_set.replaced_hashes(written, {"aa": "bb"}))
    expected = sbom_writer.with_serial_number({**bom, "components": [{"hashes": [{"alg": "SHA-256",
                                                                                   "content": "bb"}]}]})
    assert json.dumps(changed) == json.dumps(expected)


@pytest.fixture
def unsigned(tmp_path):
    """A set as signing finds it: its packages, its apt repository with
    xyz.sources, and SHA256SUMS."""
    folder = tmp_path / "set"
    (folder / "apt" / "dists" / "stable").mkdir(parents=True)
    (folder / "apt" / "dists" / "stable" / "Release").write_text("Origin: xyz\n")
    (folder / "apt" / "xyz.sources").write_text("Types: deb\n")
    (folder / "xyz-1.0.0-win32.zip").write_bytes(zip_of(MEMBERS))
    (folder / "xyz-1.0.0-linux-x86_64.tar.gz").write_bytes(b"tarball")
    (folder / "SHA256SUMS").write_text(sign_set.sums_text(folder))
    return folder


@pytest.mark.parametrize("change, words", [
    (lambda f: (f / "xyz-1.0.0-linux-x86_64.tar.gz").write_bytes(b"changed"),
     "SHA256SUMS does not check: xyz-1.0.0-linux-x86_64.tar.gz"),
    (lambda f: (f / "SHA256SUMS").unlink(), "no SHA256SUMS: not a release set"),
    (lambda f: (f / "xyz-1.0.0-win32.exe.p7s").write_bytes(b"") or
     (f / "SHA256SUMS").write_text(sign_set.sums_text(f)), "already signed: it has xyz-1.0.0-win32.exe.p7s"),
    (lambda f: (f / "apt" / "dists" / "stable" / "InRelease").write_text("") or
     (f / "SHA256SUMS").write_text(sign_set.sums_text(f)), "already signed: it has apt/dists/stable/InRelease"),
    (lambda f: (f / "apt" / "xyz.sources").unlink() or (f / "SHA256SUMS").write_text(sign_set.sums_text(f)),
     "has no xyz.sources: a signed set is published, so it is made with -DAPT_URL"),
    (lambda f: None, "a set of version 1.0.0, but this checkout is version 2.0.0"),
])
def test_a_set_that_may_not_be_signed_is_refused_before_anything_is_written(unsigned, tmp_path, capsys, change,
                                                                            words):
    change(unsigned)
    version = "2.0.0" if "checkout is version" in words else "1.0.0"
    out = tmp_path / "signed"
    status = sign_set.main(["--set", str(unsigned), "--out", str(out), "--version", version, "--keys",
                            str(tmp_path / "no-keys"), "attach", "--signatures", str(tmp_path)])
    assert status == 1
    assert words in capsys.readouterr().err
    assert not out.exists() and [p.name for p in tmp_path.iterdir()] == ["set"]


def gpg(home, *args, **kwargs):
    return subprocess.run(["gpg", "--batch", "--no-tty", "--homedir", str(home), *args], check=True,
                          capture_output=True, **kwargs)


@pytest.mark.parametrize("kind, words", [
    ("not in the file", "no key of"), ("revoked", "may not sign a release: it is revoked"),
    ("expired", "may not sign a release: it expired on")])
def test_a_key_that_may_not_sign_is_refused_before_anything_is_written(unsigned, tmp_path, capsys, kind, words):
    home = tmp_path / "gnupg"
    home.mkdir(mode=0o700)
    faked = ["--faked-system-time", "20240101T000000!"] if kind == "expired" else []
    gpg(home, *faked, "--passphrase", "", "--quick-gen-key", "k <k@example.org>", "ed25519", "sign",
        "1d" if kind == "expired" else "2y")
    fingerprint = re.findall(r"^fpr:+([0-9A-F]{40}):", gpg(home, "--with-colons", "--list-keys", text=True).stdout,
                             re.M)[0]
    if kind == "revoked":
        revocation = (home / "openpgp-revocs.d" / f"{fingerprint}.rev").read_text()
        gpg(home, "--import", input=revocation.replace(":-----BEGIN", "-----BEGIN").encode())
    keys = tmp_path / "KEYS"
    keys.write_text("" if kind == "not in the file" else gpg(home, "--armor", "--export", fingerprint, text=True).stdout)
    os.environ["GNUPGHOME"] = str(home)
    out = tmp_path / "signed"
    try:
        status = sign_set.main(["--set", str(unsigned), "--out", str(out), "--version", "1.0.0", "--keys", str(keys),
                                "sign", "--key", fingerprint, "--authenticode-key", str(keys),
                                "--authenticode-cert", str(keys)])
    finally:
        subprocess.run(["gpgconf", "--homedir", str(home), "--kill", "gpg-agent"], check=False)
    assert status == 1 and words in capsys.readouterr().err
    assert not out.exists()
