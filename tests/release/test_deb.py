# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Each Debian package, read from its own bytes with dpkg-deb: its control
fields against the lock, its program against the tarball of its
architecture, its files' owners and modes, its manual page, copyright
file and changelog in Debian's formats, its md5sums, and lintian. The
program is run from the unpacked package (under qemu for arm64)."""

import datetime
import gzip
import hashlib
import io
import json
import os
import pathlib
import re
import shutil
import subprocess
import tarfile
import tomllib
import urllib.parse

import pytest
from debian import changelog as debian_changelog
from debian import copyright as dep5
from debian import deb822

from . import wordings
from .conftest import parameters
from .platforms import PLATFORMS, SOURCE_DIR, tar_header_faults, tar_mode_string

# Debian's architectures of the platforms, with their rows.
ARCHITECTURES = {p.debian_architecture: p for p in PLATFORMS.values() if p.debian_architecture}
FILES = {"usr/bin/xyz": "-rwxr-xr-x", "usr/share/man/man1/xyz.1.gz": "-rw-r--r--",
         "usr/share/doc/xyz/copyright": "-rw-r--r--",
         "usr/share/doc/xyz/changelog.Debian.gz": "-rw-r--r--",
         "usr/share/doc/xyz/changelog.gz": "-rw-r--r--",
         "usr/share/lintian/overrides/xyz": "-rw-r--r--"}


def debs_in(folder, version):
    pattern = re.compile(r"xyz_(?P<version>[^_]+)-1_(?P<architecture>[a-z0-9]+)\.deb")
    return [p for p in sorted(folder.iterdir()) if (m := pattern.fullmatch(p.name))
            and version in (None, m["version"])]


def pytest_generate_tests(metafunc):
    if "debian" in metafunc.fixturenames:
        folder = metafunc.config.getoption("--release-dir")
        found = debs_in(pathlib.Path(folder), metafunc.config.getoption("--package-version"))
        metafunc.parametrize("debian", indirect=True, scope="session",
                             **parameters(found, [p.name for p in found], "no Debian package in the folder"))


class Deb:
    def __init__(self, path):
        self.path = path
        self.version, self.architecture = re.fullmatch(r"xyz_([^_]+)_([^_]+)\.deb", path.name).groups()
        self.upstream_version = self.version.rsplit("-", 1)[0]
        self.fields = deb822.Deb822(subprocess.run(["dpkg-deb", "-f", str(path)], check=True,
                                                   capture_output=True, text=True).stdout)
        data = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(path)], check=True,
                              capture_output=True).stdout
        self.tar = tarfile.open(fileobj=io.BytesIO(data))

    def members(self):
        return {re.sub(r"^\.(/|$)", "", m.name).rstrip("/"): m for m in self.tar.getmembers()}

    def read(self, path):
        return self.tar.extractfile(self.members()[path]).read()

    def control(self, name):
        return subprocess.run(["dpkg-deb", "--info", str(self.path), name], check=True,
                              capture_output=True).stdout


@pytest.fixture(scope="session")
def debian(request):
    """A Debian package, read once."""
    return Deb(request.param)


def tarball_file(debian, path):
    """A file of the tarball of the package's architecture, beside it."""
    top = f"xyz-{debian.upstream_version}-{ARCHITECTURES[debian.architecture].name}"
    with tarfile.open(debian.path.with_name(f"{top}.tar.gz")) as tarball:
        return tarball.extractfile(f"{top}/{path}").read()


def test_the_control_fields_are_a_debian_maintainers(debian):
    fields = debian.fields
    assert (fields["Package"], fields["Version"], fields["Architecture"]) == \
        ("xyz", debian.version, debian.architecture)
    assert (fields["Section"], fields["Priority"]) == ("utils", "optional")
    assert re.fullmatch(r"[^<>]+ <[^@<>\s]+@[^@<>\s]+\.[a-z]+>", fields["Maintainer"]), fields["Maintainer"]
    synopsis, _, extended = fields["Description"].partition("\n")
    assert synopsis and not synopsis.lower().startswith(("a ", "an ", "the ", "xyz")), synopsis
    assert len(extended.splitlines()) >= 2 and all(len(line) <= 80 for line in extended.splitlines())
    # A static program needs no other package.
    declared = sorted({"Depends", "Pre-Depends", "Recommends"} & set(fields))
    assert not declared, f"the package has {', '.join(declared)}: a static program needs no other package"


def test_built_using_names_the_locked_sources(debian):
    lock = tomllib.loads((SOURCE_DIR / "packaging" / "debian-lock.toml").read_text())
    locked = {(p["source"], p["source_version"]) for p in lock["package"]
              if p["architecture"] == debian.architecture and p["name"] in ("libc6-dev", "libstdc++-12-dev")}
    given = set(re.findall(r"([a-z0-9.+-]+) \(= ([^)]+)\)", debian.fields["Built-Using"]))
    assert given == locked


def test_the_installed_size_is_what_dpkg_gencontrol_counts(debian, tmp_path):
    """dpkg-gencontrol itself, run on the package's unpacked tree."""
    tree, source = tmp_path / "tree", tmp_path / "source"
    subprocess.run(["dpkg-deb", "-x", str(debian.path), str(tree)], check=True)
    (source / "debian").mkdir(parents=True)
    (source / "debian" / "control").write_text(
        f"Source: xyz\nMaintainer: {debian.fields['Maintainer']}\n\n"
        f"Package: xyz\nArchitecture: {debian.architecture}\nDescription: {debian.fields['Description']}\n")
    (source / "debian" / "changelog").write_bytes(gzip.decompress(debian.read("usr/share/doc/xyz/changelog.Debian.gz")))
    # For the package's own architecture, on whatever machine runs the check.
    counted = subprocess.run(["dpkg-gencontrol", f"-P{tree}", "-O"], cwd=source, check=True, capture_output=True,
                             text=True, env={**os.environ, "DEB_HOST_ARCH": debian.architecture}).stdout
    assert debian.fields["Installed-Size"] == deb822.Deb822(counted)["Installed-Size"]


def test_the_program_is_the_tarballs_for_its_architecture(debian):
    assert debian.read("usr/bin/xyz") == tarball_file(debian, "bin/xyz"), \
        "usr/bin/xyz is not the tarball's bin/xyz"


def test_the_files_are_roots_with_debians_modes(debian):
    members = debian.members()
    files = {name: m for name, m in members.items() if not m.isdir()}
    assert {name: tar_mode_string(m) for name, m in files.items()} == FILES
    sbom = json.loads(debian.path.with_suffix(".cdx.json").read_text())
    when = int(datetime.datetime.fromisoformat(sbom["metadata"]["timestamp"].replace("Z", "+00:00")).timestamp())
    for name, m in members.items():
        assert (m.uid, m.gid, m.uname, m.gname) == (0, 0, "root", "root"), name
        assert m.mtime == when, f"{name}: dated {m.mtime}, not the release's {when}"
        if m.isdir():
            assert tar_mode_string(m) == "drwxr-xr-x", name


def release_time(debian):
    sbom = json.loads(debian.path.with_suffix(".cdx.json").read_text())
    return int(datetime.datetime.fromisoformat(sbom["metadata"]["timestamp"].replace("Z", "+00:00")).timestamp())


def ar_members(path):
    """[(name, mode, owner, group, time, data)] of an `ar` archive, the
    format of a .deb, read by its own rules."""
    data = pathlib.Path(path).read_bytes()
    assert data.startswith(b"!<arch>\n"), "not an ar archive"
    members, at = [], 8
    while at < len(data):
        header = data[at:at + 60].decode("ascii")
        assert header.endswith("`\n"), f"a broken ar header at {at}"
        size = int(header[48:58])
        members.append((header[:16].rstrip(), header[40:48].rstrip(), header[28:34].rstrip(),
                        header[34:40].rstrip(), int(header[16:28]), data[at + 60:at + 60 + size]))
        at += 60 + size + size % 2
    return members


def test_the_ar_archive_holds_what_dpkg_deb_writes_and_nothing_else(debian):
    members = ar_members(debian.path)
    assert [(name, mode, owner, group) for name, mode, owner, group, _, _ in members] == \
        [(name, "100644", "0", "0") for name in ("debian-binary", "control.tar.xz", "data.tar.xz")]
    assert {when for *_, when, _ in members} == {release_time(debian)}
    assert members[0][5] == b"2.0\n"


def test_the_control_archive_holds_control_and_md5sums_alone(debian):
    data = subprocess.run(["dpkg-deb", "--ctrl-tarfile", str(debian.path)], check=True, capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(data)) as archive:
        assert {m.name: tar_mode_string(m) for m in archive.getmembers()} == \
            {".": "drwxr-xr-x", "./control": "-rw-r--r--", "./md5sums": "-rw-r--r--"}
        assert tar_header_faults(archive, release_time(debian)) == []


def test_the_control_file_is_its_template_filled(debian):
    """Every field and value of the control file is the template's, with
    the package's version, architecture and maintainer, and the installed
    size and the sources built in that the tests above check."""
    template = (SOURCE_DIR / "packaging" / "debian" / "control.in").read_text()
    fields = debian.fields
    for name, value in (("XYZ_DEBIAN_VERSION", debian.version), ("XYZ_DEBIAN_ARCHITECTURE", debian.architecture),
                        ("XYZ_DEBIAN_MAINTAINER", fields["Maintainer"]), ("installed_size", fields["Installed-Size"]),
                        ("built_using", fields["Built-Using"])):
        template = template.replace(f"@{name}@", value)
    assert "@" not in re.sub(r"<[^<>@\s]+@[^<>@\s]+>", "", template), "a placeholder of the template is unfilled"
    assert debian.control("control").decode() == template


def test_no_header_of_the_files_holds_what_the_build_does_not_write(debian):
    assert tar_header_faults(debian.tar, release_time(debian)) == []


def test_the_manual_page_is_gzipped_without_name_or_time(debian):
    data = debian.read("usr/share/man/man1/xyz.1.gz")
    flags, mtime = data[3], int.from_bytes(data[4:8], "little")
    assert not flags & 0x08 and mtime == 0, "gzip without -n: the header keeps a name or a time"
    assert gzip.decompress(data) == tarball_file(debian, "share/man/man1/xyz.1")


def test_the_copyright_file_is_machine_readable_and_covers_every_linked_file(debian):
    copyright = dep5.Copyright(io.StringIO(debian.read("usr/share/doc/xyz/copyright").decode()), strict=True)
    assert copyright.header.upstream_name == "xyz"
    assert copyright.find_files_paragraph("src/main.cpp").license.synopsis == "Expat"
    names = {p.license.synopsis for p in copyright.all_license_paragraphs()}
    for paragraph in copyright.all_files_paragraphs():
        for name in re.split(r" (?:and|or) ", paragraph.license.synopsis):
            assert name in names or re.sub(r" with .* exception$", "", name) in names, \
                f"{paragraph.files}: no License paragraph for {name}"
    # Every file whose code the program carries, as its SBOM names them.
    bom = json.loads(debian.path.with_name(debian.path.name[:-4] + ".cdx.json").read_text())
    linked = [urllib.parse.unquote(f["purl"].split("#", 1)[1]) for c in bom["components"]
              if c["type"] == "library" for f in c.get("components", [])]
    assert linked
    for path in linked:
        paragraph = copyright.find_files_paragraph(path)
        assert paragraph and paragraph.files != ("*",), f"no paragraph of its own covers {path}"


def test_the_copyright_files_copyright_lines_are_the_sboms(debian):
    """The Copyright fields of the paragraphs of the linked files are, line
    for line, the copyright of the SBOM's libraries, and the program's
    paragraph holds them all after xyz's own."""
    copyright = dep5.Copyright(io.StringIO(debian.read("usr/share/doc/xyz/copyright").decode()), strict=True)
    bom = json.loads(debian.path.with_suffix(".cdx.json").read_text())
    sbom_lines = {line for c in bom["components"] if c["type"] == "library"
                  for line in c.get("copyright", "").splitlines()}
    assert sbom_lines, "no copyright in the SBOM's libraries"
    linked = [p for p in copyright.all_files_paragraphs() if p.files not in (("*",), ("usr/bin/xyz",))]
    assert {line.strip() for p in linked for line in p.copyright.splitlines()} == sbom_lines
    program = copyright.find_files_paragraph("usr/bin/xyz")
    own = copyright.find_files_paragraph("src/main.cpp").copyright.strip()
    assert {line.strip() for line in program.copyright.splitlines()} == {own} | sbom_lines


def test_each_licence_text_of_the_copyright_file_is_a_shipped_text_whole(debian):
    """Each stand-alone License paragraph gives, after any pointer to
    /usr/share/common-licenses/, a text whole: xyz's LICENSE, or a text that
    the tarball's notices give under its heading (checked against the
    licences themselves there), not a part of one."""
    copyright = dep5.Copyright(io.StringIO(debian.read("usr/share/doc/xyz/copyright").decode()), strict=True)
    notices = tarball_file(debian, "share/doc/xyz/THIRD-PARTY-NOTICES").decode()
    own = (SOURCE_DIR / "LICENSE").read_text()
    shipped = {wordings.squeeze(body) for _, _, body in wordings.licence_texts(notices)}
    # xyz's own: its LICENSE after the copyright line.
    shipped.add(wordings.squeeze(re.split(r"^Copyright .*$", own, maxsplit=1, flags=re.M)[1]))
    checked = 0
    for paragraph in copyright.all_license_paragraphs():
        text = re.sub(r"^On Debian systems, the complete text of .*? can be found in\s+\S+\.\s*", "",
                      paragraph.license.text, flags=re.S)
        if not text.strip():
            continue
        assert wordings.squeeze(text) in shipped, \
            f"License: {paragraph.license.synopsis}: its text is not one that the notices give whole"
        checked += 1
    assert checked >= 3, f"only {checked} licence texts in the copyright file"


# Debian's short names of the copyright file, in SPDX's; any other is a
# LicenseRef- of the same name.
SPDX = {"GPL-3+": "GPL-3.0-or-later", "GPL-2+": "GPL-2.0-or-later", "LGPL-2.1+": "LGPL-2.1-or-later",
        "Expat": "MIT", "GCC-3.1": "GCC-exception-3.1", "GCC-2.0": "GCC-exception-2.0"}


def spdx_terms(synopsis):
    """The set of SPDX terms of a copyright file's License: "A with B
    exception and C" as {"A' WITH B'", "C'"}."""
    terms = set()
    for term in synopsis.split(" and "):
        found = re.fullmatch(r"(\S+) with (\S+) exception", term)
        name = (lambda n: SPDX.get(n, f"LicenseRef-{n}"))
        terms.add(f"{name(found[1])} WITH {name(found[2])}" if found else name(term))
    return terms


def test_each_linked_files_licence_in_the_sbom_is_the_copyright_files(debian):
    """A linked file's licence in the SBOM is the terms that the copyright
    file gives it: its package's paragraph, and those of the source files
    whose members it gave the link."""
    copyright = dep5.Copyright(io.StringIO(debian.read("usr/share/doc/xyz/copyright").decode()), strict=True)
    bom = json.loads(debian.path.with_suffix(".cdx.json").read_text())
    checked = 0
    for c in bom["components"]:
        for f in c.get("components", []) if c["type"] == "library" else []:
            path = urllib.parse.unquote(f["purl"].split("#", 1)[1])
            paragraph = copyright.find_files_paragraph(path)
            expected = spdx_terms(paragraph.license.synopsis)
            for other in copyright.all_files_paragraphs():
                if re.search(rf"(?<![\w.+-]){re.escape(f['name'])}\(", other.comment or ""):
                    expected |= spdx_terms(other.license.synopsis)
            [licence] = f["licenses"]
            assert set(licence["expression"].split(" AND ")) == expected, \
                f"{f['name']}: the SBOM says {licence['expression']}, the copyright file {sorted(expected)}"
            checked += 1
    assert checked >= 3, f"only {checked} linked files"


def test_a_machine_reader_gets_every_term_of_the_program_and_the_lgpl_offer(debian):
    """python3-debian, asked for usr/bin/xyz, gets the terms of everything
    the program carries, as the header's License gives them for the package
    as a whole; the header names the C library's source files that ship with
    the release, as the SBOM names them, and how to relink."""
    copyright = dep5.Copyright(io.StringIO(debian.read("usr/share/doc/xyz/copyright").decode()), strict=True)
    whole = copyright.header.license.synopsis
    assert copyright.find_files_paragraph("usr/bin/xyz").license.synopsis == whole
    given = set(re.split(r" and ", whole))
    for paragraph in copyright.all_files_paragraphs():
        assert set(re.split(r" and ", paragraph.license.synopsis)) <= given, \
            f"{paragraph.files}: {paragraph.license.synopsis} is not among the program's terms {whole}"
    bom = json.loads(debian.path.with_name(debian.path.name[:-4] + ".cdx.json").read_text())
    sources = [urllib.parse.unquote(r["url"]).rsplit("/", 1)[-1] for c in bom["components"]
               if c.get("name") == "glibc" for r in c.get("externalReferences", [])
               if r["type"] == "source-distribution"]
    assert any(s.endswith(".dsc") for s in sources), "the SBOM names no source of the C library"
    comment = [line.strip() for line in copyright.header.comment.splitlines()]
    for name in sources:
        assert name in comment, f"the copyright file does not name {name}, the C library's source"
    assert any("-DXYZ_LIBC_DIR=DIR" in line for line in comment), "the copyright file does not say how to relink"


def test_the_upstream_changelog_is_there(debian):
    data = debian.read("usr/share/doc/xyz/changelog.gz")
    assert not data[3] & 0x08 and int.from_bytes(data[4:8], "little") == 0, "gzip without -n"
    assert gzip.decompress(data) == (SOURCE_DIR / "CHANGELOG.md").read_bytes()


def test_the_changelog_is_debians(debian):
    text = gzip.decompress(debian.read("usr/share/doc/xyz/changelog.Debian.gz")).decode()
    [entry] = list(debian_changelog.Changelog(text, strict=True))
    assert (entry.package, str(entry.version)) == ("xyz", debian.version)
    assert entry.author == debian.fields["Maintainer"]
    data = debian.read("usr/share/doc/xyz/changelog.Debian.gz")
    assert not data[3] & 0x08 and int.from_bytes(data[4:8], "little") == 0


def test_the_md5sums_are_those_of_the_files(debian):
    listed = dict(reversed(line.split("  ", 1)) for line in debian.control("md5sums").decode().splitlines())
    files = {name: hashlib.md5(debian.read(name)).hexdigest() for name, m in debian.members().items()
             if m.isfile()}
    assert listed == files


def test_lintian_finds_no_error_or_warning(debian):
    result = subprocess.run(["lintian", "--fail-on", "error,warning", "--allow-root", str(debian.path)],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
    # Each override the package carries says why, in the comment above it.
    lines = debian.read("usr/share/lintian/overrides/xyz").decode().splitlines()
    for i, line in enumerate(lines):
        if not line.startswith("#") and line.strip():
            assert i and lines[i - 1].startswith("# "), f"the override {line} gives no reason"


def test_the_program_runs_from_the_unpacked_package(debian, tmp_path):
    platform = ARCHITECTURES[debian.architecture]
    emulator = list(platform.emulator)
    subprocess.run(["dpkg-deb", "-x", str(debian.path), str(tmp_path)], check=True)
    program = tmp_path / "usr" / "bin" / "xyz"
    header = subprocess.run([platform.tools + "readelf", "-h", str(program)], check=True,
                            capture_output=True, text=True).stdout
    assert re.search(rf"Machine:\s+{re.escape(platform.machine)}\n", header), header
    if emulator and not shutil.which(emulator[0]):
        pytest.fail(f"{emulator[0]} runs the {debian.architecture} program here; install qemu-user")
    # PAUSE fails harmlessly: no such command in the shell, which says so
    # in its own words, those of the shell itself given the same command.
    environment = {**os.environ, "PATH": "/usr/bin:/bin"}
    run = subprocess.run(emulator + [str(program)], input="1 2 3\n", capture_output=True, text=True,
                         timeout=60, env=environment)
    # As system() starts it: /bin/sh, named sh.
    shell = subprocess.run(["sh", "-c", "PAUSE"], executable="/bin/sh", capture_output=True, text=True,
                           env=environment)
    assert shell.returncode != 0 and "PAUSE" in shell.stderr, shell
    assert (run.returncode, run.stdout, run.stderr) == (0, "0 0 0\n", shell.stderr), run


def test_the_checksum_file_is_what_sha256sum_c_reads(debian):
    digest = hashlib.sha256(debian.path.read_bytes()).hexdigest()
    assert debian.path.with_name(debian.path.name + ".sha256").read_text() == f"{digest}  {debian.path.name}\n"


def test_the_sbom_describes_these_bytes_and_the_locked_sources(debian):
    """The Debian package's SBOM, as the tarball's is checked: its package's
    hashes are the .deb's own, and each linked component's Debian source is
    the one that the lock pins for the package's architecture."""
    bom = json.loads(debian.path.with_name(debian.path.name[:-4] + ".cdx.json").read_text())
    data = debian.path.read_bytes()
    given = {h["alg"]: h["content"] for h in bom["metadata"]["component"]["hashes"]}
    assert given == {"SHA-256": hashlib.sha256(data).hexdigest(), "SHA-512": hashlib.sha512(data).hexdigest()}
    lock = tomllib.loads((SOURCE_DIR / "packaging" / "debian-lock.toml").read_text())
    locked = {f"{p['source']} {p['source_version']}" for p in lock["package"]
              if p["architecture"] == debian.architecture}
    sources = [p["value"] for c in bom["components"] if c["type"] == "library"
               for p in c.get("properties", []) if p["name"] == "xyz:debian:source"]
    assert sources and set(sources) <= locked, f"{sources}: not the lock's sources for {debian.architecture}"


def test_the_sbom_tells_of_the_program_what_the_tarballs_does(debian):
    """The Debian package carries the tarball's program, so its SBOM gives
    the same program and the same linked components, with the same
    dependencies: every check of the tarball's SBOM holds for it too."""
    sbom = json.loads(debian.path.with_name(debian.path.name[:-4] + ".cdx.json").read_text())
    top = f"xyz-{debian.upstream_version}-{ARCHITECTURES[debian.architecture].name}"
    tarballs = json.loads(debian.path.with_name(f"{top}.cdx.json").read_text())

    def facts(bom):
        [program] = [c for c in bom["components"] if c["type"] == "application"]
        graph = {d["ref"]: d.get("dependsOn", []) for d in bom["dependencies"]}
        libraries = [c for c in bom["components"] if c["type"] == "library"]
        return (program["name"], program["version"], program["hashes"], program["licenses"],
                graph[program["bom-ref"]], libraries, {c["bom-ref"]: graph.get(c["bom-ref"]) for c in libraries})
    assert facts(sbom) == facts(tarballs), "the Debian package's SBOM tells another program than the tarball's"
