# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The rebuild check: a machine compared with a build record names each
package whose installed version differs."""

import subprocess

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
                      'Environment:\n SOURCE_DATE_EPOCH="1"\n XYZ_SBOM_CONTACT="releases@example.org"\n')
    assert command.main(["compare", str(record), "--setting=XYZ_SBOM_CONTACT=releases@example.org"]) == 0
    assert command.main(["compare", str(record), "--setting=XYZ_SBOM_CONTACT=other@example.org"]) == 1
    assert "XYZ_SBOM_CONTACT: 'other@example.org' here, 'releases@example.org' in the record" in \
        capsys.readouterr().out


def test_a_record_with_no_packages_is_refused(tmp_path, capsys):
    record = tmp_path / "xyz_0-1_amd64.buildinfo"
    record.write_text("Format: 1.0\nSource: xyz\n")
    assert command.main(["compare", str(record)]) == 1
    assert "the record lists no Installed-Build-Depends" in capsys.readouterr().out
