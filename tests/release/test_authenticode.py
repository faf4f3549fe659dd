# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The Windows program's Authenticode signature, where its package has
one beside it (<package>.exe.p7s): the program is not changed since it was
signed, and verifies against the chain where one is given; the shipped
signature is the program's own; and attached to the program without a
signature, it gives the shipped program back, byte for byte."""

import subprocess

import pytest


def osslsigncode(*args):
    return subprocess.run(["osslsigncode", *map(str, args)], capture_output=True, text=True)


@pytest.fixture(scope="session")
def signature(package):
    if not package.signature.exists():
        pytest.skip(f"an unsigned package: no {package.signature.name} beside it")
    return package.signature


@pytest.mark.only("windows")
def test_the_program_is_as_signed_and_verifies_against_the_chain(package, signature, request):
    program = package.file(package.platform.program)
    checked = osslsigncode("verify", "-in", program)
    digests = [line.split(":", 1)[1].strip() for line in checked.stdout.splitlines()
               if line.startswith(("Current message digest", "Calculated message digest"))]
    assert len(digests) == 2 and digests[0] == digests[1], \
        f"{package.path.name}: {program.name} is not the program that was signed: {checked.stdout[-1500:]}"
    chain = request.config.getoption("--authenticode-chain")
    if chain:
        checked = osslsigncode("verify", "-CAfile", chain, "-in", program)
        assert checked.returncode == 0 and "Signature verification: ok" in checked.stdout, \
            f"{package.path.name}: {program.name} does not verify against {chain}: {checked.stdout[-1500:]}"


@pytest.mark.only("windows")
def test_the_shipped_signature_is_the_programs_own(package, signature, tmp_path):
    extracted = tmp_path / "extracted.p7s"
    made = osslsigncode("extract-signature", "-in", package.file(package.platform.program), "-out", extracted)
    assert made.returncode == 0, f"{package.path.name}: its program has no signature: {made.stdout}{made.stderr}"
    assert extracted.read_bytes() == signature.read_bytes(), \
        f"{signature.name} is not the signature of the program in {package.path.name}"


@pytest.mark.only("windows")
def test_the_signature_attached_to_the_unsigned_program_gives_the_shipped_one(package, signature, tmp_path,
                                                                             request):
    """The unsigned program: the build's own, with --build-dir, and the
    shipped one with its signature taken off."""
    shipped = package.file(package.platform.program)
    unsigned = [tmp_path / "removed.exe"]
    removed = osslsigncode("remove-signature", "-in", shipped, "-out", unsigned[0])
    assert removed.returncode == 0, removed.stdout + removed.stderr
    build = request.config.getoption("--build-dir")
    if build:
        own = package.path.with_name(package.top + ".unsigned.exe")
        assert own.exists(), f"the build kept no unsigned program ({own.name})"
        unsigned.append(own)
    # osslsigncode verifies what it attached, and fails where it has no
    # chain to verify against: the bytes are what this checks.
    chain = request.config.getoption("--authenticode-chain")
    for program in unsigned:
        out = tmp_path / f"attached-{program.name}"
        attached = osslsigncode("attach-signature", "-sigin", signature, "-in", program, "-out", out,
                                *(["-CAfile", chain] if chain else []))
        assert out.exists() and (attached.returncode == 0 or not chain), attached.stdout + attached.stderr
        assert out.read_bytes() == shipped.read_bytes(), \
            f"{signature.name} attached to {program.name} does not give the shipped {shipped.name}"
