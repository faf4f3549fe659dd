# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The checks of the Windows program's signature, run on copies of a
signed package that were tampered with, must fail, each saying why: the
program with its signature stripped, and the program signed by another
certificate (one that the test makes and throws away)."""

import os
import pathlib
import shutil
import subprocess
import sys
import zipfile

import pytest

CHECKS = pathlib.Path(__file__).resolve().parents[1] / "release" / "test_authenticode.py"


def given_by_ctest():
    return {name: os.environ.get(f"XYZ_{name.upper()}") for name in ("package", "chain")}


@pytest.fixture(scope="module")
def signed():
    """The signed package, its signature and the chain, as CTest gives
    them."""
    given = given_by_ctest()
    if not all(given.values()):
        pytest.skip("needs XYZ_PACKAGE and XYZ_CHAIN: a signed Windows package and its chain")
    package = pathlib.Path(given["package"])
    return package, package.with_name(package.name.replace(".zip", ".exe.p7s")), given["chain"]


def osslsigncode(*args):
    return subprocess.run(["osslsigncode", *map(str, args)], capture_output=True, text=True)


def tampered(signed, tmp_path, change):
    """A copy of the package and its signature, whose xyz.exe `change`
    (program, into) writes anew."""
    package, signature, chain = signed
    folder = tmp_path / "set"
    folder.mkdir()
    top = package.name.removesuffix(".zip")
    with zipfile.ZipFile(package) as archive:
        archive.extractall(tmp_path / "unpacked")
    program = tmp_path / "unpacked" / top / "xyz.exe"
    changed = tmp_path / "changed.exe"
    change(program, changed, tmp_path)
    shutil.copy(changed, program)
    with zipfile.ZipFile(package) as original, zipfile.ZipFile(folder / package.name, "w") as copy:
        for info in original.infolist():
            copy.writestr(info, (tmp_path / "unpacked" / info.filename).read_bytes())
    shutil.copy(signature, folder / signature.name)
    return folder, chain


def stripped(program, out, tmp_path):
    assert osslsigncode("remove-signature", "-in", program, "-out", out).returncode == 0


def by_another(program, out, tmp_path):
    key, cert = tmp_path / "other-key.pem", tmp_path / "other-cert.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                    "/CN=not the xyz authors", "-addext", "extendedKeyUsage=codeSigning", "-keyout", str(key),
                    "-out", str(cert)], check=True, capture_output=True)
    unsigned = tmp_path / "unsigned.exe"
    stripped(program, unsigned, tmp_path)
    signed = osslsigncode("sign", "-certs", cert, "-key", key, "-h", "sha256", "-in", unsigned, "-out", out)
    assert signed.returncode == 0, signed.stdout + signed.stderr


@pytest.mark.parametrize("change, messages", [
    (stripped, ["its program has no signature", "is not the program that was signed"]),
    (by_another, ["is not the signature of the program in", "does not verify against"]),
], ids=["signature stripped", "signed by another certificate"])
def test_a_tampered_program_fails_the_checks(signed, tmp_path, change, messages):
    folder, chain = tampered(signed, tmp_path, change)
    run = subprocess.run([sys.executable, "-B", "-m", "pytest", "-q", "-p", "no:cacheprovider", str(CHECKS),
                          f"--release-dir={folder}", f"--authenticode-chain={chain}"],
                         cwd=CHECKS.parents[1], capture_output=True, text=True)
    assert run.returncode == 1, run.stdout[-3000:]
    missing = [m for m in messages if m not in run.stdout]
    assert not missing, f"the checks' failures lack {missing}:\n{run.stdout[-3000:]}"
