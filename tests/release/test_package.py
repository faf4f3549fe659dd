# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Each package as a user gets it: its checksum file, its entries with
their modes, its text files and its manual page."""

import datetime
import hashlib
import json
import re
import shutil
import subprocess
import tarfile
import zipfile

import pytest

from .platforms import SOURCE_DIR, layout, tar_header_faults


def test_the_checksum_file_is_what_sha256sum_c_reads(package):
    digest = hashlib.sha256(package.path.read_bytes()).hexdigest()
    line = package.path.with_name(package.path.name + ".sha256").read_text()
    assert line == f"{digest}  {package.path.name}\n"


def test_the_entries_and_their_modes_are_the_layout_under_one_folder(package):
    expected = {f"{package.top}/{path}": mode
                for path, mode in layout(package.platform.layout).items()}
    assert package.entries() == expected


def package_time(package):
    """The packages' time, as the SBOM beside the package gives it: the
    build's SOURCE_DATE_EPOCH."""
    stamp = json.loads(package.sbom.read_text())["metadata"]["timestamp"]
    return datetime.datetime.fromisoformat(stamp.replace("Z", "+00:00"))


def test_every_entry_is_roots_and_dated_by_the_release(package):
    """Whoever built it, and whenever: each entry is root's, with the
    release's time (a ZIP holds the time as a UTC date and time, to the
    even second below)."""
    when = package_time(package)
    if package.path.name.endswith(".zip"):
        dos = when.replace(second=when.second - when.second % 2).timetuple()[:6]
        with zipfile.ZipFile(package.path) as archive:
            for entry in archive.infolist():
                assert entry.date_time == dos, f"{entry.filename}: dated {entry.date_time}, not {dos}"
        return
    with tarfile.open(package.path) as archive:
        for m in archive.getmembers():
            assert (m.uid, m.gid, m.uname, m.gname) == (0, 0, "root", "root"), f"{m.name}: {m.uname}:{m.gname}"
            assert m.mtime == int(when.timestamp()), f"{m.name}: dated {m.mtime}, not {int(when.timestamp())}"


def zip_header_faults(entry, when):
    """What a ZIP entry's headers hold that the build (libarchive) does
    not write: it writes a Unix entry, deflated, with no comment, and two
    extra fields, the extended time stamp (the release's time, thrice) and
    the Unix owner (root)."""
    stamp = int(when.timestamp()).to_bytes(4, "little")
    extra = b"UT\x0d\x00\x07" + stamp * 3 + b"ux\x0b\x00\x01\x04" + bytes(4) + b"\x04" + bytes(4)
    found = (entry.create_system, entry.compress_type, entry.flag_bits, entry.comment, entry.extra)
    wanted = (3, zipfile.ZIP_DEFLATED, 0, b"", extra)
    return [] if found == wanted else [f"{entry.filename}: {found}, not {wanted}"]


def test_no_header_holds_what_the_build_does_not_write(package):
    """Whatever a header can say, only what the build writes there: no
    extended header, link, device, other owner, time, comment or extra
    field, in any entry."""
    when = package_time(package)
    if package.path.name.endswith(".zip"):
        with zipfile.ZipFile(package.path) as archive:
            assert archive.comment == b""
            faults = [f for entry in archive.infolist() for f in zip_header_faults(entry, when)]
    else:
        with tarfile.open(package.path) as archive:
            faults = tar_header_faults(archive, int(when.timestamp()))
    assert faults == []


def test_the_entries_come_in_gnu_tars_name_order(package):
    """Whatever order the build's filesystem listed them in: GNU tar's
    --sort=name, run on the unpacked package, gives the order."""
    listing = subprocess.run(["tar", "--sort=name", "-cf", "-", package.top], cwd=package.root.parent,
                             check=True, capture_output=True).stdout
    names = subprocess.run(["tar", "-tf", "-"], input=listing, check=True,
                           capture_output=True).stdout.decode().splitlines()
    shipped = package.names()
    in_order = [n.rstrip("/") for n in names if n.rstrip("/") in shipped]
    assert sorted(in_order) == sorted(shipped), "GNU tar does not list the same entries"
    assert shipped == in_order


@pytest.mark.only("linux")
@pytest.mark.parametrize("shipped, source", [("share/doc/xyz/README.md", "README.md"),
                                             ("share/doc/xyz/LICENSE", "LICENSE")])
def test_linux_documents_are_the_sources(package, shipped, source):
    assert package.file(shipped).read_bytes() == (SOURCE_DIR / source).read_bytes()


@pytest.mark.only("windows")
def test_windows_text_files_end_every_line_in_cr_lf(package):
    for name in package.platform.crlf_files:
        data = package.file(name).read_bytes()
        lines, crlfs = data.count(b"\n"), data.count(b"\r\n")
        assert lines and crlfs == lines and data.endswith(b"\r\n"), \
            f"{name}: {crlfs} of its {lines} lines end in CR LF, and every one must"
    licence = package.file("LICENSE.txt").read_bytes().replace(b"\r\n", b"\n")
    assert licence == (SOURCE_DIR / "LICENSE").read_bytes(), \
        "LICENSE.txt is not the licence with CR LF line ends"


@pytest.mark.only("linux")
def test_the_manual_page_lints_clean_and_names_both_statuses(package):
    mandoc = shutil.which("mandoc")
    if not mandoc:
        pytest.fail("mandoc is not installed (Debian package mandoc)")
    page = package.file("share/man/man1/xyz.1")
    lint = subprocess.run([mandoc, "-Tlint", "-Wwarning", str(page)], capture_output=True, text=True)
    assert (lint.returncode, lint.stdout + lint.stderr) == (0, "")
    section = re.search(r"\n\.SH EXIT STATUS\n(.*?)(\n\.SH |\Z)", page.read_text(), re.S)
    assert section, "no EXIT STATUS section"
    for status in ("0", "1"):
        assert f"\n.B {status}\n" in "\n" + section[1], f"EXIT STATUS does not name status {status}"


def release_date():
    return re.search(r"set\(XYZ_RELEASE_DATE (\S+)\)", (SOURCE_DIR / "CMakeLists.txt").read_text())[1]


@pytest.mark.only("linux")
def test_the_manual_page_is_its_sources_of_this_version(package):
    """packaging/xyz.1.in with the package's version and the release's date
    (and any words on the runtime libraries, which the build chooses)."""
    template = (SOURCE_DIR / "packaging" / "xyz.1.in").read_text()
    parts = re.split(r"(@[A-Z_]+@)", template)
    values = {"@PROJECT_VERSION@": re.escape(package.version), "@XYZ_RELEASE_DATE@": re.escape(release_date()),
              "@XYZ_MAN_RUNTIME_LIBRARIES@": "(?s:.+?)"}
    pattern = "".join(values[p] if p in values else re.escape(p) for p in parts)
    assert re.fullmatch(pattern, package.file("share/man/man1/xyz.1").read_text()), \
        f"share/man/man1/xyz.1 is not packaging/xyz.1.in of {package.version}, {release_date()}"


@pytest.mark.only("windows")
def test_the_windows_readme_is_its_source_of_this_version(package):
    template = (SOURCE_DIR / "packaging" / "README.txt.in").read_text()
    expected = template.replace("@PROJECT_VERSION@", package.version).replace("\n", "\r\n")
    assert package.file("README.txt").read_bytes().decode() == expected, \
        f"README.txt is not packaging/README.txt.in of {package.version}"
