# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The build records of a release set: one for each Debian architecture,
each as dpkg-genbuildinfo would write it for that host, read back by
python3-debian."""

import json
import pathlib
import subprocess

import pytest
from debian import deb822

from build_record import __main__ as command

TABLE = [{"name": "win32", "debian_architecture": ""},
         {"name": "linux-x86_64", "debian_architecture": "amd64"},
         {"name": "linux-aarch64", "debian_architecture": "arm64"},
         {"name": "linux-armv7l", "debian_architecture": "armhf"}]
NATIVE = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                        text=True).stdout.strip()
SOURCE = ("glibc_2.36-9+deb12u14.dsc", "glibc_2.36.orig.tar.xz", "glibc_2.36-9+deb12u14.debian.tar.xz")


def a_set(folder):
    """The files of a release set of 1.6.0, empty."""
    names = [*SOURCE, "SHA256SUMS", "xyz_1.6.0-1_amd64.buildinfo", "xyz-1.6.0.tar.gz", "xyz-1.6.0.tar.gz.sha256"]
    for row in TABLE:
        stem = f"xyz-1.6.0-{row['name']}"
        names += [f"{stem}.{'zip' if row['name'] == 'win32' else 'tar.gz'}", f"{stem}.cdx.json", f"{stem}.vex.cdx.json"]
        if row["debian_architecture"]:
            deb = f"xyz_1.6.0-1_{row['debian_architecture']}"
            names += [f"{deb}.deb", f"{deb}.deb.sha256", f"{deb}.cdx.json", f"{deb}.vex.cdx.json"]
    for name in names:
        (folder / name).write_text("")
    return sorted(folder.iterdir())


@pytest.mark.skipif(NATIVE != "amd64", reason="the table's files of no Debian architecture go to amd64's record")
def test_each_file_made_lies_in_one_record_of_its_architecture(tmp_path):
    files = a_set(tmp_path)
    hosts = command.records_of(files, TABLE, "1.6.0", NATIVE, set(SOURCE))
    names = {architecture: sorted(p.name for p in files) for architecture, files in hosts.items()}
    assert names["arm64"] == ["xyz-1.6.0-linux-aarch64.cdx.json", "xyz-1.6.0-linux-aarch64.tar.gz",
                              "xyz-1.6.0-linux-aarch64.vex.cdx.json", "xyz_1.6.0-1_arm64.cdx.json",
                              "xyz_1.6.0-1_arm64.deb", "xyz_1.6.0-1_arm64.deb.sha256",
                              "xyz_1.6.0-1_arm64.vex.cdx.json"]
    assert [n for n in names["amd64"] if "x86_64" not in n and "amd64" not in n] == [
        "xyz-1.6.0-win32.cdx.json", "xyz-1.6.0-win32.vex.cdx.json", "xyz-1.6.0-win32.zip", "xyz-1.6.0.tar.gz",
        "xyz-1.6.0.tar.gz.sha256"]
    # Each once, but the C library's source, SHA256SUMS and the records.
    assert sorted(n for listed in names.values() for n in listed) == [
        p.name for p in files if p.name not in (*SOURCE, "SHA256SUMS", "xyz_1.6.0-1_amd64.buildinfo")]


def test_a_machine_that_no_platform_is_for_is_refused(tmp_path):
    with pytest.raises(SystemExit, match="no release platform is for this machine's architecture, riscv64"):
        command.records_of(a_set(tmp_path), TABLE, "1.6.0", "riscv64", set(SOURCE))


@pytest.mark.parametrize("architecture", ["amd64", "arm64"])
def test_a_record_is_one_hosts_buildinfo(tmp_path, monkeypatch, architecture):
    """Read back by python3-debian as dpkg-genbuildinfo's own record of a
    build for one host is: one architecture, plain Source, a Build-Date;
    only environment variables in Environment, the CMake settings apart."""
    monkeypatch.setattr(command, "packages_used", lambda builds: [])
    monkeypatch.setattr(command, "dependency_closure", lambda packages: {"dpkg": "1.21.22"})
    build = tmp_path / "build"
    build.mkdir()
    (build / "CMakeCache.txt").write_text("XYZ_SBOM_CONTACT:STRING=releases@example.org\n"
                                          "XYZ_RELEASE_BASE_URL:STRING=\n")
    sbom = tmp_path / f"xyz_1.6.0-1_{architecture}.cdx.json"
    sbom.write_text(json.dumps({"metadata": {"timestamp": "2026-12-21T00:00:00Z"}}))

    class Args:
        commit, tree = "0" * 40, "1" * 40
    lock = {"package": [{"name": "libc6-dev", "architecture": a, "version": "2.36", "sha256": a}
                        for a in ("amd64", "arm64")]}
    made = command.record(Args, lock, {"version": "1.6.0"}, architecture, "amd64", [sbom], [build])
    info = deb822.BuildInfo(made.dump())
    assert info.is_build_arch_any() and info.get_architecture() == [architecture]
    assert info.get_source() == ("xyz", None)
    assert info["Build-Architecture"] == "amd64"
    assert info.get_build_date().astimezone().timestamp() == 1797811200
    assert info["Environment"].strip() == 'SOURCE_DATE_EPOCH="1797811200"'
    assert info["X-Build-Settings"].split() == ['XYZ_SBOM_CONTACT="releases@example.org"', 'XYZ_RELEASE_BASE_URL=""']
    assert info["X-Locked-Packages"].strip() == f"libc6-dev:{architecture} (= 2.36) sha256={architecture}"
    assert [f["name"] for f in info["Checksums-Sha256"]] == [sbom.name]


def test_build_tainted_by_is_dpkgs_own(tmp_path):
    """The same reasons as dpkg's vendor hook gives on this machine, and
    no cross-executable one where the host's program cannot run here."""
    dpkg = subprocess.run(["perl", "-MDpkg::Vendor=run_vendor_hook", "-e",
                           'print join(" ", run_vendor_hook("build-tainted-by"))'],
                          check=True, capture_output=True, text=True).stdout.split()
    build = tmp_path / "build"
    build.mkdir()
    (build / "xyz").write_bytes(b"\x7fELF\x01\x01\x01" + bytes(60))
    (build / "xyz").chmod(0o755)
    assert command.build_tainted_by("arm64", "amd64", [pathlib.Path(build)]) == sorted(dpkg)
