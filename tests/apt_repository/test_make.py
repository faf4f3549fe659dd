# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The repository tool on small packages that the test builds: the same
folder gives the same bytes, dated by its build record; a folder whose
packages are not the platforms', or that has a repository already, is
refused, saying why."""

import hashlib
import subprocess

import pytest

from apt_repository import __main__ as command

BUILD_DATE = "Mon, 21 Dec 2026 10:38:01 +0000"


def a_set(folder, architectures):
    folder.mkdir()
    for architecture in architectures:
        tree = folder.parent / f"tree-{folder.name}-{architecture}"
        # dpkg-deb takes a control folder of mode 0755 to 0775 only,
        # whatever the umask.
        (tree / "DEBIAN").mkdir(parents=True)
        (tree / "DEBIAN").chmod(0o755)
        tree.chmod(0o755)
        (tree / "DEBIAN" / "control").write_text(
            f"Package: xyz\nVersion: 1.6.0-1\nArchitecture: {architecture}\nMaintainer: the xyz authors "
            f"<xyz@example.org>\nDescription: a test package\n")
        subprocess.run(["dpkg-deb", "--root-owner-group", "-b", str(tree),
                        str(folder / f"xyz_1.6.0-1_{architecture}.deb")], check=True, capture_output=True,
                       env={"SOURCE_DATE_EPOCH": "1797849481", "PATH": "/usr/bin:/bin"})
    (folder / "xyz_1.6.0-1_amd64.buildinfo").write_text(f"Format: 1.0\nBuild-Date: {BUILD_DATE}\n")
    return folder


def files_of(folder):
    return {str(p.relative_to(folder)): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(folder.rglob("*")) if p.is_file()}


def test_the_same_packages_give_the_same_repository_dated_by_the_set(tmp_path):
    made = [command.make(a_set(tmp_path / name, ["amd64", "arm64"]), ["amd64", "arm64"], "unused",
                         url="https://example.org/apt") for name in ("one", "two")]
    assert files_of(made[0]) == files_of(made[1])
    release = (made[0] / "dists" / "stable" / "Release").read_text()
    assert "Date: Mon, 21 Dec 2026 10:38:01 GMT\n" in release
    assert "Architectures: amd64 arm64\n" in release and "Valid-Until" not in release
    assert "URIs: https://example.org/apt\n" in (made[0] / "xyz.sources").read_text()
    # Unsigned: no key was given.
    assert not list(made[0].rglob("*Release.gpg")) and not list(made[0].rglob("InRelease"))


@pytest.mark.parametrize("packages, platforms, message", [
    (["amd64"], ["amd64", "arm64"], "Debian packages for amd64, but the platforms are amd64 arm64"),
    (["amd64", "armhf"], ["amd64"], "Debian packages for amd64 armhf, but the platforms are amd64"),
    ([], ["amd64"], "Debian packages for none, but the platforms are amd64"),
])
def test_packages_that_are_not_the_platforms_are_refused(tmp_path, packages, platforms, message):
    with pytest.raises(command.RepositoryError, match=message):
        command.make(a_set(tmp_path / "set", packages), platforms, "unused")
    assert not (tmp_path / "set" / "apt" / "dists").exists()


def test_a_repository_is_never_made_over_another(tmp_path, capsys):
    folder = a_set(tmp_path / "set", ["amd64"])
    (folder / "apt" / "dists" / "stable").mkdir(parents=True)
    (folder / "apt" / "dists" / "stable" / "InRelease").write_text("an older release\n")
    assert command.main(["make", "--set", str(folder), "--architectures", "amd64", "--keys", "unused"]) == 1
    assert "is there already: a repository is made whole, in a new folder" in capsys.readouterr().err
    assert (folder / "apt" / "dists" / "stable" / "InRelease").read_text() == "an older release\n"
