# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The release set's apt repository, apt/, read as apt reads it: its
packages are the set's own bytes, each index is the packages' own control
fields with their size and hash, the Release file lists every index by
hash and dates the set, by-hash holds each index, InRelease and
Release.gpg are the release key's signatures of that Release, and
xyz.sources is the source that the README installs."""

import email.utils
import gzip
import hashlib
import lzma
import re
import subprocess

import pytest
from debian import deb822, debfile

import apt_repository.__main__ as apt_repository

from . import platforms

# The Release file's fields: no Valid-Until, since the repository is signed
# only when a release is made.
RELEASE_FIELDS = {"Origin", "Label", "Suite", "Codename", "Architectures", "Components", "Description", "Date",
                  "Acquire-By-Hash", "SHA256"}
SIGNATURES = ("Release", "InRelease", "Release.gpg")


@pytest.fixture(scope="module")
def repository(release_dir):
    if not (release_dir / "SHA256SUMS").exists():
        pytest.skip("not a release set: no SHA256SUMS")
    found = release_dir / "apt"
    assert (found / "dists").is_dir(), "the release set has no apt repository, apt/dists"
    return found


@pytest.fixture(scope="module")
def suite(repository):
    [found] = (repository / "dists").iterdir()
    return found


@pytest.fixture(scope="module")
def release(suite):
    return deb822.Release((suite / "Release").read_text())


def set_debs(release_dir):
    return {p.name: p for p in release_dir.glob("*.deb")}


def test_the_pool_holds_the_sets_packages_and_nothing_else(release_dir, repository):
    pool = {p.name: p for p in (repository / "pool").rglob("*") if p.is_file()}
    debs = set_debs(release_dir)
    assert sorted(pool) == sorted(debs) and debs
    for name, path in pool.items():
        assert path.read_bytes() == debs[name].read_bytes(), f"{path}: not the set's {name}"


def test_the_release_file_names_the_platforms_and_dates_the_set(release_dir, release):
    assert set(release) == RELEASE_FIELDS, f"Release has the fields {sorted(release)}"
    linux = [p.debian_architecture for p in platforms.PLATFORMS.values() if p.debian_architecture]
    assert release["Architectures"].split() == linux
    assert release["Components"] == "main" and release["Acquire-By-Hash"] == "yes"
    assert release["Suite"] == release["Codename"]
    dates = {deb822.BuildInfo(p.read_text()).get_build_date() for p in release_dir.glob("*.buildinfo")}
    assert len(dates) == 1
    assert deb822.BuildInfo(f"Build-Date: {release['Date']}\n").get_build_date() == dates.pop()


def test_each_release_field_is_the_value_that_the_repository_tool_writes(release):
    """Origin, Label, Suite, Codename, Description and the rest: the values
    of the tool that makes the repository, for the Release's own
    architectures (checked above) and date."""
    date = int(email.utils.parsedate_to_datetime(release["Date"]).timestamp())
    expected = dict(option.removeprefix("-o=APT::FTPArchive::Release::").split("=", 1)
                    for option in apt_repository.release_fields(release["Architectures"].split(), date))
    assert {name: release[name] for name in expected} == expected


def indexes(suite, release):
    """{path in the suite: (SHA256, size)} as the Release file lists them."""
    return {entry["name"]: (entry["sha256"], int(entry["size"])) for entry in release["SHA256"]}


def test_the_release_file_lists_every_index_by_its_hash(suite, release):
    listed = indexes(suite, release)
    present = {str(p.relative_to(suite)) for p in suite.rglob("*")
               if p.is_file() and "by-hash" not in p.parts and p.name not in SIGNATURES}
    assert sorted(listed) == sorted(present)
    expected = {f"main/binary-{a}/Packages{c}" for a in release["Architectures"].split() for c in ("", ".gz", ".xz")}
    assert set(listed) == expected
    for name, (digest, size) in listed.items():
        data = (suite / name).read_bytes()
        assert (hashlib.sha256(data).hexdigest(), len(data)) == (digest, size), name


def test_by_hash_holds_each_index_and_nothing_else(suite, release):
    listed = indexes(suite, release)
    wanted = {f"{name.rsplit('/', 1)[0]}/by-hash/SHA256/{digest}": name for name, (digest, _) in listed.items()}
    held = {str(p.relative_to(suite)) for p in suite.rglob("by-hash/**/*") if p.is_file()}
    assert sorted(held) == sorted(wanted)
    for copy, name in wanted.items():
        assert (suite / copy).read_bytes() == (suite / name).read_bytes(), copy


@pytest.mark.parametrize("architecture", [p.debian_architecture for p in platforms.PLATFORMS.values()
                                          if p.debian_architecture])
def test_each_index_is_the_packages_own_control_fields(release_dir, repository, suite, architecture):
    folder = suite / "main" / f"binary-{architecture}"
    plain = (folder / "Packages").read_bytes()
    assert gzip.decompress((folder / "Packages.gz").read_bytes()) == plain
    assert lzma.decompress((folder / "Packages.xz").read_bytes()) == plain
    stanzas = list(deb822.Packages.iter_paragraphs(plain.decode(), use_apt_pkg=False))
    debs = [p for p in set_debs(release_dir).values()
            if debfile.DebFile(str(p)).debcontrol()["Architecture"] == architecture]
    assert len(stanzas) == len(debs) == 1, f"{folder / 'Packages'}: {len(stanzas)} stanzas for {len(debs)} packages"
    deb, stanza = debs[0], stanzas[0]
    data = deb.read_bytes()
    name = deb.name.split("_", 1)[0]
    expected = dict(debfile.DebFile(str(deb)).debcontrol())
    expected.update({"Filename": f"pool/main/{name[0]}/{name}/{deb.name}", "Size": str(len(data)),
                     "SHA256": hashlib.sha256(data).hexdigest()})
    assert dict(stanza) == expected
    assert (repository / stanza["Filename"]).read_bytes() == data


def run_release_keys(*args, keys):
    return subprocess.run(["/usr/bin/python3", "-B", "-m", "release_keys", "--keys", str(keys), *args],
                          cwd=platforms.SOURCE_DIR / "tools", capture_output=True, text=True)


def test_a_signed_set_signs_its_repository_with_the_release_key(release_dir, suite, release_keys):
    signed = (release_dir / "SHA256SUMS.asc").exists()
    present = [n for n in ("InRelease", "Release.gpg") if (suite / n).exists()]
    if not signed:
        assert not present, f"an unsigned set, but its repository has {present}"
        pytest.skip("an unsigned set: made with no SIGNING_KEY, so apt refuses its repository")
    assert present == ["InRelease", "Release.gpg"]
    inline = run_release_keys("verify-clearsigned", str(suite / "InRelease"), str(suite / "Release"),
                          keys=release_keys)
    assert inline.returncode == 0, inline.stderr
    detached = run_release_keys("verify", str(suite / "Release"), str(suite / "Release.gpg"), keys=release_keys)
    assert detached.returncode == 0, detached.stderr


def test_xyz_sources_is_the_source_that_the_readme_installs(release_dir, repository, release):
    path = repository / "xyz.sources"
    if not path.exists():
        assert not (release_dir / "SHA256SUMS.asc").exists(), "a signed set's repository has no xyz.sources"
        pytest.skip("no xyz.sources: the set was made with no APT_URL")
    [source] = list(deb822.Deb822.iter_paragraphs(path.read_text()))
    assert set(source) == {"Types", "URIs", "Suites", "Components", "Signed-By"}
    assert source["Types"] == "deb" and re.fullmatch(r"https?://\S+", source["URIs"])
    assert (source["Suites"], source["Components"]) == (release["Suite"], release["Components"])
    readme = (platforms.SOURCE_DIR / "README.md").read_text()
    assert f"KEYS {source['Signed-By']}\n" in readme, f"the README puts no key at {source['Signed-By']}"
    assert "apt/xyz.sources /etc/apt/sources.list.d/xyz.sources\n" in readme
