# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The rebuild check: a machine compared with a build record names each
package whose installed version differs."""

import subprocess
import textwrap

import pytest

from build_record import __main__ as command


def installed_version(package):
    return subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package], check=True,
                          capture_output=True, text=True).stdout


def test_a_differing_or_missing_package_is_named(tmp_path, capsys):
    record = tmp_path / "xyz_0.buildinfo"
    dpkg = installed_version("dpkg")
    record.write_text("Format: 1.0\nSource: xyz\nInstalled-Build-Depends:\n"
                      f" dpkg (= {dpkg}),\n coreutils (= 0.0-0),\n no-such-package-here (= 1.0)\n")
    assert command.main(["compare", str(record)]) == 1
    out = capsys.readouterr().out
    assert "coreutils: " in out and ", 0.0-0 in the record" in out
    assert "no-such-package-here: not installed here, 1.0 in the record" in out
    assert "dpkg:" not in out


def test_a_machine_like_the_record_passes(tmp_path, capsys):
    record = tmp_path / "xyz_0.buildinfo"
    record.write_text(f"Format: 1.0\nInstalled-Build-Depends:\n dpkg (= {installed_version('dpkg')})\n")
    assert command.main(["compare", str(record)]) == 0


def test_a_setting_other_than_the_records_is_named(tmp_path, capsys):
    record = tmp_path / "xyz_0-1_amd64.buildinfo"
    record.write_text(f"Format: 1.0\nInstalled-Build-Depends:\n dpkg (= {installed_version('dpkg')})\n"
                      'Environment:\n SOURCE_DATE_EPOCH="1"\nX-Build-Settings:\n XYZ_SBOM_CONTACT="releases@example.org"\n')
    assert command.main(["compare", str(record), "--setting=XYZ_SBOM_CONTACT=releases@example.org"]) == 0
    assert command.main(["compare", str(record), "--setting=XYZ_SBOM_CONTACT=other@example.org"]) == 1
    assert "XYZ_SBOM_CONTACT: 'other@example.org' here, 'releases@example.org' in the record" in \
        capsys.readouterr().out


def test_a_record_with_no_packages_is_refused(tmp_path, capsys):
    record = tmp_path / "xyz_0-1_amd64.buildinfo"
    record.write_text("Format: 1.0\nSource: xyz\n")
    assert command.main(["compare", str(record)]) == 1
    assert "the record lists no Installed-Build-Depends" in capsys.readouterr().out


def dpkg_database(tmp_path, packages):
    """A dpkg database of its own, for dpkg-query (DPKG_ADMINDIR), that has
    `packages`: (name, architecture, version, Multi-Arch)."""
    admin = tmp_path / "dpkg"
    (admin / "info").mkdir(parents=True)
    (admin / "updates").mkdir()
    (admin / "status").write_text("".join(textwrap.dedent(f"""\
        Package: {name}
        Status: install ok installed
        Architecture: {arch}
        Multi-Arch: {multi_arch}
        Version: {version}
        Maintainer: Test <test@example.org>
        Description: test

        """) for name, arch, version, multi_arch in packages))
    return admin


NATIVE = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True, text=True).stdout.strip()
# A library installed for this machine's architecture and for i386, as
# the Windows build's wine32:i386 brings, and one package of each kind.
TWO_ARCHITECTURES = [("libc6", NATIVE, "2.36-9+deb12u15", "same"), ("libc6", "i386", "2.36-9+deb12u15", "same"),
                     ("libgcc-s1", "i386", "12.2.0-14+deb12u1", "same"), ("tzdata", "all", "2025b-0+deb12u2", "foreign"),
                     ("dpkg", NATIVE, "1.21.22", "foreign")]


@pytest.mark.parametrize("entries, differences", [
    # As dpkg-genbuildinfo names them: native and all packages plain, a
    # foreign architecture's qualified.
    (["libc6 (= 2.36-9+deb12u15)", "libc6:i386 (= 2.36-9+deb12u15)", "libgcc-s1:i386 (= 12.2.0-14+deb12u1)",
      "tzdata (= 2025b-0+deb12u2)", "dpkg (= 1.21.22)"], []),
    (["libc6:i386 (= 2.36-9+deb12u14)"], ["libc6:i386: 2.36-9+deb12u15 here, 2.36-9+deb12u14 in the record"]),
    # Installed for i386 alone: not this machine's.
    (["libgcc-s1 (= 12.2.0-14+deb12u1)"], ["libgcc-s1: not installed here, 12.2.0-14+deb12u1 in the record"]),
    (["dpkg:i386 (= 1.21.22)"], ["dpkg:i386: not installed here, 1.21.22 in the record"]),
])
def test_a_package_of_two_architectures_compares_as_two(tmp_path, capsys, monkeypatch, entries, differences):
    monkeypatch.setenv("DPKG_ADMINDIR", str(dpkg_database(tmp_path, TWO_ARCHITECTURES)))
    record = tmp_path / "xyz_0-1_amd64.buildinfo"
    record.write_text("Format: 1.0\nInstalled-Build-Depends:\n" + ",\n".join(f" {e}" for e in entries) + "\n")
    assert command.main(["compare", str(record)]) == (1 if differences else 0)
    out = capsys.readouterr().out
    assert [line.strip() for line in out.splitlines()[1:]] == differences, out
