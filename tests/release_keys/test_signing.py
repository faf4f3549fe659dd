# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Signing a release set's SHA256SUMS and checking the signature, with
keys that the test makes and throws away: the good signature verifies
with gpgv and sqv and is the same bytes twice; every other case fails
with its own message."""

import os
import pathlib
import re
import shutil
import subprocess
import time

import pytest

from release_keys import __main__ as command

# Later than the release key was made: the set's time signs.
BUILD_DATE = "Mon, 21 Dec 2026 10:38:01 +0000"
SUMS = "0" * 64 + "  xyz-1.6.0.tar.gz\n"


def gpg(home, *args, **kwargs):
    return subprocess.run(["gpg", "--batch", "--no-tty", "--homedir", str(home), *args], check=True,
                          capture_output=True, **kwargs)


def make_key(home, owner, *, when=None, expiry="2y"):
    """A new Ed25519 key in `home`, made at `when` (gpg's time format), and
    its fingerprint."""
    faked = ["--faked-system-time", f"{when}!"] if when else []
    gpg(home, *faked, "--passphrase", "", "--quick-gen-key", owner, "ed25519", "sign", expiry)
    listed = gpg(home, "--with-colons", "--list-keys", owner, text=True).stdout
    return re.findall(r"^fpr:+([0-9A-F]{40}):", listed, re.M)[0]


@pytest.fixture(scope="module")
def keys(tmp_path_factory):
    """A gpg home with the release key, another key, an expired key and a
    revoked one; and the key file with all but the other."""
    home = tmp_path_factory.mktemp("gnupg")
    home.chmod(0o700)
    made = {"release": make_key(home, "xyz release <releases@example.org>", when="20250101T000000", expiry="5y"),
            "other": make_key(home, "not ours <other@example.org>"),
            "expired": make_key(home, "expired <old@example.org>", when="20240101T000000", expiry="1d"),
            "revoked": make_key(home, "revoked <revoked@example.org>")}
    # Signatures made while the expired and the revoked key could sign.
    sums = home / "SHA256SUMS"
    sums.write_text(SUMS)
    for name, when in (("expired", ["--faked-system-time", "20240101T010000!"]), ("revoked", [])):
        gpg(home, *when, "--local-user", made[name], "--armor", "--detach-sign", "--output",
            str(home / f"{name}.asc"), str(sums))
    revocation = (home / "openpgp-revocs.d" / f"{made['revoked']}.rev").read_text()
    gpg(home, "--import", input=revocation.replace(":-----BEGIN", "-----BEGIN").encode())
    file = home / "KEYS"
    file.write_text("# the test's release keys\n" + "".join(
        gpg(home, "--armor", "--export", made[name], text=True).stdout for name in ("release", "expired", "revoked")))
    yield home, file, made
    subprocess.run(["gpgconf", "--homedir", str(home), "--kill", "gpg-agent"], check=False)


def a_set(folder):
    folder.mkdir()
    (folder / "xyz-1.6.0.tar.gz").write_bytes(b"source\n")
    (folder / "SHA256SUMS").write_text(SUMS)
    (folder / "xyz_1.6.0-1_amd64.buildinfo").write_text(f"Format: 1.0\nBuild-Date: {BUILD_DATE}\n")
    return folder


def sign(keys, folder, name):
    home, file, made = keys
    os.environ["GNUPGHOME"] = str(home)
    return command.main(["--keys", str(file), "sign", "--key", made[name], "--set", str(folder)])


def test_a_good_signature_verifies_and_is_the_same_bytes_twice(keys, tmp_path, capsys):
    home, file, made = keys
    one, two = a_set(tmp_path / "one"), a_set(tmp_path / "two")
    assert (sign(keys, one, "release"), sign(keys, two, "release")) == (0, 0)
    assert (one / "SHA256SUMS.asc").read_bytes() == (two / "SHA256SUMS.asc").read_bytes()
    out = capsys.readouterr().out
    assert f"signed by xyz release <releases@example.org>, {made['release']}" in out
    assert command.main(["--keys", str(file), "verify", str(one / "SHA256SUMS"), str(one / "SHA256SUMS.asc")]) == 0
    # The set's time, later than the key's making.
    assert "at 1797849481" in out


def other_keys_file(keys, tmp_path):
    """The key file with the other key too, to sign with it and then
    check against the real file."""
    home, file, made = keys
    both = tmp_path / "KEYS"
    both.write_text(file.read_text() + gpg(home, "--armor", "--export", made["other"], text=True).stdout)
    return both


@pytest.mark.parametrize("fault, message", [
    ("changed after signing", "SHA256SUMS.asc: not a good signature of .*SHA256SUMS by a key of .*KEYS"),
    ("another file", "SHA256SUMS.asc: not a good signature of .*xyz-1.6.0.tar.gz by a key of .*KEYS"),
    ("a key not in the file", "SHA256SUMS.asc: not a good signature of .*SHA256SUMS by a key of .*KEYS "
                              r"\(gpgv: gpgv: Can't check signature: No public key\)"),
])
def test_a_signature_that_is_not_good_fails(keys, tmp_path, capsys, fault, message):
    home, file, made = keys
    folder = a_set(tmp_path / "set")
    if fault == "a key not in the file":
        os.environ["GNUPGHOME"] = str(home)
        assert command.main(["--keys", str(other_keys_file(keys, tmp_path)), "sign", "--key", made["other"],
                             "--set", str(folder)]) == 0
    else:
        assert sign(keys, folder, "release") == 0
    signed = folder / ("xyz-1.6.0.tar.gz" if fault == "another file" else "SHA256SUMS")
    if fault == "changed after signing":
        signed.write_text(signed.read_text().replace("0", "1", 1))
    capsys.readouterr()
    assert command.main(["--keys", str(file), "verify", str(signed), str(folder / "SHA256SUMS.asc")]) == 1
    err = capsys.readouterr().err
    assert re.search(message, err), err


@pytest.mark.parametrize("name, message", [
    ("other", "no key of .*KEYS has this fingerprint: a release is signed only by a key that the repository's "
              "key file holds"),
    ("expired", "expired <old@example.org>'s key may not sign a release: it expired on 2024-01-02"),
    ("revoked", "revoked <revoked@example.org>'s key may not sign a release: it is revoked"),
])
def test_a_key_that_may_not_sign_is_refused(keys, tmp_path, capsys, name, message):
    home, file, made = keys
    assert command.main(["--keys", str(file), "check", "--key", made[name]]) == 1
    assert re.search(message, capsys.readouterr().err)
    assert sign(keys, a_set(tmp_path / "set"), name) == 1
    assert not (tmp_path / "set" / "SHA256SUMS.asc").exists()


@pytest.mark.parametrize("name, message", [
    ("expired", r"the signature of .*SHA256SUMS is by a key that may not sign now \(gpgv: EXPKEYSIG\)"),
    ("revoked", r"the signature of .*SHA256SUMS is by a key that may not sign now \(gpgv: REVKEYSIG\)"),
])
def test_a_signature_by_a_key_that_expired_or_was_revoked_since_fails(keys, tmp_path, capsys, name, message):
    """Signed while the key could, checked now."""
    home, file, made = keys
    folder = a_set(tmp_path / "set")
    shutil.copy(home / f"{name}.asc", folder / "SHA256SUMS.asc")
    assert command.main(["--keys", str(file), "verify", str(folder / "SHA256SUMS"),
                         str(folder / "SHA256SUMS.asc")]) == 1
    assert re.search(message, capsys.readouterr().err)


SOURCE_DIR = pathlib.Path(command.__file__).resolve().parents[2]


def test_add_puts_a_key_in_the_file_and_its_row_in_the_readme(keys, tmp_path, capsys):
    """The one command that adds a release key: the key file and the
    README's table, which the test below holds to each other, both take
    it; a key the file holds, or one that may not sign, is refused."""
    home, _, made = keys
    os.environ["GNUPGHOME"] = str(home)
    file, readme = tmp_path / "KEYS", tmp_path / "README.md"
    file.write_text((SOURCE_DIR / "packaging" / "KEYS").read_text())
    readme.write_text((SOURCE_DIR / "README.md").read_text())
    assert command.main(["--keys", str(file), "add", "--key", made["release"], "--readme", str(readme)]) == 0
    [key] = command.keys_in(file)
    assert key.fingerprint == made["release"]
    table = readme.read_text()
    assert f"| `{key.fingerprint}` | {key.owner} | {command.day(key.created)} | {command.day(key.expires)} |\n" \
        in table and "No release key yet" not in table
    for name, words in (("release", "holds it already"), ("revoked", "may not sign a release: it is revoked")):
        assert command.main(["--keys", str(file), "add", "--key", made[name], "--readme", str(readme)]) == 1
        assert words in capsys.readouterr().err
    assert command.keys_in(file) == [key]


def test_the_readme_names_each_key_of_the_key_file():
    """The README's table of release keys, row for row, is the key file's:
    each key's fingerprint, owner, day made and expiry; with none, the
    README says so."""
    keys = command.keys_in(SOURCE_DIR / "packaging" / "KEYS")
    readme = (SOURCE_DIR / "README.md").read_text()
    table = readme[readme.index("| fingerprint | owner | made | expires |"):].split("\n\n")[0].splitlines()[2:]
    assert table == [f"| `{k.fingerprint}` | {k.owner} | {command.day(k.created)} | "
                     f"{command.day(k.expires) if k.expires else 'never'} |" for k in keys]
    assert bool(keys) != ("No release key yet" in readme)


@pytest.mark.parametrize("fault, message", [
    ("none", ""),
    ("text changed after signing", r"InRelease: not a good signature by a key of .*KEYS"),
    ("another text", r"InRelease: the text it signs is not .*Release"),
    ("a key not in the file", r"InRelease: not a good signature by a key of .*KEYS"),
])
def test_a_text_signed_in_the_clear_verifies_only_as_the_text_it_signs(keys, tmp_path, capsys, fault, message):
    """apt's InRelease: the Release file's text, signed in the clear."""
    home, file, made = keys
    release, signed = tmp_path / "Release", tmp_path / "InRelease"
    release.write_text("Origin: xyz\nSuite: stable\nSHA256:\n " + "0" * 64 + " 1 main/binary-amd64/Packages\n")
    signer, keys_file = ("other", other_keys_file(keys, tmp_path)) if fault == "a key not in the file" else \
        ("release", file)
    command.sign(keys_file, made[signer], release, signed, int(time.time()), clear=True)
    if fault == "text changed after signing":
        signed.write_text(signed.read_text().replace("stable", "stale"))
    if fault == "another text":
        release.write_text(release.read_text() + "Label: xyz\n")
    capsys.readouterr()
    status = command.main(["--keys", str(file), "verify-clearsigned", str(signed), str(release)])
    captured = capsys.readouterr()
    if fault == "none":
        assert status == 0, captured.err
        assert f"signed in the clear by xyz release <releases@example.org>, {made['release']}" in captured.out
    else:
        assert status == 1 and re.search(message, captured.err), captured.err
