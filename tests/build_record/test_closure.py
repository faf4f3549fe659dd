# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Installed-Build-Depends as dpkg-genbuildinfo computes it: for the same
packages as Build-Depends, dpkg-genbuildinfo itself gives the same list,
on this machine's own dpkg database."""

import re
import subprocess

from debian import deb822

from build_record import __main__ as command

SEEDS = ["cmake", "g++", "git", "dpkg-dev"]


def test_the_closure_is_dpkg_genbuildinfos(tmp_path):
    source = tmp_path / "source"
    (source / "debian").mkdir(parents=True)
    (source / "debian" / "control").write_text(
        f"Source: xyz\nMaintainer: t <t@example.org>\nBuild-Depends: {', '.join(SEEDS)}\n\n"
        "Package: xyz\nArchitecture: any\nDescription: t\n t\n")
    (source / "debian" / "changelog").write_text(
        "xyz (0-1) unstable; urgency=medium\n\n  * t\n\n -- t <t@example.org>  Mon, 21 Dec 2026 00:00:00 +0000\n")
    architecture = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                                  text=True).stdout.strip()
    (tmp_path / f"xyz_0-1_{architecture}.deb").write_bytes(b"x")
    (source / "debian" / "files").write_text(f"xyz_0-1_{architecture}.deb utils optional\n")
    given = subprocess.run(["dpkg-genbuildinfo", "--build=any", "-O"], cwd=source, check=True,
                           capture_output=True, text=True).stdout
    theirs = dict(re.findall(r"(\S+) \(= ([^)]+)\)", deb822.Deb822(given)["Installed-Build-Depends"]))
    ours = command.dependency_closure(SEEDS)
    assert len(ours) > len(SEEDS)
    assert ours == theirs
