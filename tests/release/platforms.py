# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""What each platform's package must be: the platform's row of
packaging/platforms.json, which the build reads too; the layout from
packaging/layout.txt, which the build installs by; the components that
each kind of platform's link must take in; and the GCC version from the
shipped program itself."""

import dataclasses
import json
import pathlib
import re
import stat
import tarfile
import zipfile

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]


@dataclasses.dataclass(frozen=True)
class Component:
    """A component that the link must have taken in: its SBOM name and
    description, the Debian package and source (patterns: their names carry
    the compiler's version), and a symbol that only its code defines."""
    name: str
    description: str
    debian_package: str
    source: str
    symbol: str


@dataclasses.dataclass(frozen=True)
class Platform:
    """A row of packaging/platforms.json (see docs/developing.md), with what
    its layout gives."""
    name: str            # as the package's name gives it
    preset: str
    system: str
    processor: str       # as the programs' purls qualify them
    layout: str          # of packaging/layout.txt
    debian_architecture: str  # of the locked packages it is built against, or ""
    triplet: str
    packages: tuple      # the Debian packages that build and run it here
    compiler: str
    tools: str           # the binutils prefix for its objects
    emulator: tuple      # what runs its programs on this machine, or ()
    cpus: tuple          # the CPU models that its tests run on
    refused_cpus: tuple  # ({"cpu": ..., "signal": ...}): the models it does not run on
    oldest_cpu: dict     # {"emulator": [...], "cpu": ...}: the oldest the README promises, or {"unchecked": why}
    link: str            # static-pie, static, or static-runtime (Windows)
    control_flow: str    # the compiler flag, or "" where the platform has none
    first_instruction: str  # of main, with that flag: a pattern
    machine: str         # readelf's Machine, or objdump's file format
    kernel: str          # the oldest Linux that its ABI tag allows
    start_files: dict    # {"c_library": [...], "gcc": [...]}
    lintian_overrides: tuple
    readme: str          # the README's words for who it runs on

    @property
    def windows(self):
        return self.layout == "windows"

    @property
    def program(self):
        """The program's path in the package."""
        return "xyz.exe" if self.windows else "bin/xyz"

    @property
    def program_file(self):
        """Its name in the build folder."""
        return "xyz.exe" if self.windows else "xyz"

    @property
    def notices(self):
        return "THIRD-PARTY-NOTICES.txt" if self.windows else "share/doc/xyz/THIRD-PARTY-NOTICES"

    @property
    def crlf_files(self):
        return ("README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt") if self.windows else ()

    @property
    def components(self):
        return COMPONENTS[self.layout]


GCC = Component("gcc", "GCC runtime libraries", r"libstdc\+\+-\d+-dev", r"gcc-\d+",
                "_ZNSt8ios_base4InitC1Ev")
GLIBC = Component("glibc", "GNU C Library", r"libc6-dev", "glibc", "__libc_start_main")

# The components that each layout's link must have taken in.
COMPONENTS = {
    "linux": (GLIBC, GCC),
    "windows": (dataclasses.replace(GCC, debian_package=r"g\+\+-mingw-w64-i686-posix",
                                    symbol="__ZNSt8ios_base4InitC1Ev"),
                Component("winpthreads", "winpthreads", "mingw-w64-i686-dev", "mingw-w64",
                          "_pthread_mutex_lock"),
                Component("mingw-w64-crt", "mingw-w64 runtime", "mingw-w64-i686-dev", "mingw-w64",
                          "___mingw_strtof")),
}


def load_platforms():
    rows = json.loads((SOURCE_DIR / "packaging" / "platforms.json").read_text())["platforms"]
    fields = {f.name for f in dataclasses.fields(Platform)}
    platforms = {}
    for row in rows:
        if set(row) != fields:
            raise ValueError(f"packaging/platforms.json: the row {row.get('name')} has fields "
                             f"{sorted(set(row) ^ fields)} missing or unknown")
        if row["layout"] not in COMPONENTS:
            raise ValueError(f"packaging/platforms.json: the row {row['name']} has the layout "
                             f"{row['layout']}, for which tests/release/platforms.py expects no components")
        platforms[row["name"]] = Platform(**{k: tuple(v) if isinstance(v, list) else v for k, v in row.items()})
    return platforms


PLATFORMS = load_platforms()


def layout(name, notices=True):
    """packaging/layout.txt's entries for a layout: {path: mode}."""
    entries = {}
    for line in (SOURCE_DIR / "packaging" / "layout.txt").read_text().splitlines():
        fields = line.split()
        if not fields or line.startswith("#") or fields[0] != name:
            continue
        if fields[1] == "notices":
            if not notices:
                continue
            fields = fields[1:]
        entries[fields[2].rstrip("/")] = fields[1]
    return entries


@dataclasses.dataclass
class Package:
    path: pathlib.Path
    version: str
    platform: Platform
    root: pathlib.Path = None  # the folder it is unpacked in

    @property
    def top(self):
        return re.sub(r"\.(tar\.gz|zip)$", "", self.path.name)

    @property
    def sbom(self):
        return self.path.with_name(self.top + ".cdx.json")

    @property
    def vex(self):
        return self.path.with_name(self.top + ".vex.cdx.json")

    @property
    def signature(self):
        """The Windows program's Authenticode signature, beside the package."""
        return self.path.with_name(self.top + ".exe.p7s")

    def unpack(self, into):
        if self.path.name.endswith(".zip"):
            with zipfile.ZipFile(self.path) as archive:
                archive.extractall(into)
        else:
            with tarfile.open(self.path) as archive:
                archive.extractall(into)
        self.root = pathlib.Path(into) / self.top

    def file(self, path):
        return self.root / path

    def names(self):
        """The names of its entries, in the archive's order."""
        if self.path.name.endswith(".zip"):
            with zipfile.ZipFile(self.path) as archive:
                return [i.filename.rstrip("/") for i in archive.infolist()]
        with tarfile.open(self.path) as archive:
            return [m.name.rstrip("/") for m in archive.getmembers()]

    def entries(self):
        """{path under the top folder: mode string}, as the archive holds them."""
        if self.path.name.endswith(".zip"):
            with zipfile.ZipFile(self.path) as archive:
                return {i.filename.rstrip("/"): mode_string(i.external_attr >> 16)
                        for i in archive.infolist()}
        with tarfile.open(self.path) as archive:
            return {m.name: tar_mode_string(m) for m in archive.getmembers()}


def mode_string(mode):
    """The mode as `ls -l` shows it: its type, and every bit, the
    set-user-ID, set-group-ID and sticky ones too."""
    return stat.filemode(mode)


# The file type of each kind of tar member; any other kind (a hard link)
# shows as "?".
TAR_TYPES = {tarfile.REGTYPE: stat.S_IFREG, tarfile.AREGTYPE: stat.S_IFREG, tarfile.DIRTYPE: stat.S_IFDIR,
             tarfile.SYMTYPE: stat.S_IFLNK, tarfile.CHRTYPE: stat.S_IFCHR, tarfile.BLKTYPE: stat.S_IFBLK,
             tarfile.FIFOTYPE: stat.S_IFIFO}


def tar_mode_string(member):
    return mode_string(TAR_TYPES.get(member.type, 0) | member.mode)


def tar_header_faults(archive, when):
    """What the headers of a tar archive hold that the build does not
    write: an extended (pax) header, global or a member's, which can give
    a file capabilities, another owner or another time; a member that is
    neither a file nor a folder (a link, a device, a FIFO); an owner but
    root; a time but the release's `when`."""
    faults = [f"the global extended header {archive.pax_headers}"] if archive.pax_headers else []
    for m in archive.getmembers():
        if m.pax_headers:
            faults.append(f"{m.name}: the extended header {m.pax_headers}")
        if m.type not in (tarfile.REGTYPE, tarfile.DIRTYPE) or m.linkname or m.devmajor or m.devminor:
            faults.append(f"{m.name}: of type {m.type!r}, linked to {m.linkname!r}, device "
                          f"{m.devmajor},{m.devminor}: neither a file nor a folder")
        if (m.uid, m.gid, m.uname, m.gname) != (0, 0, "root", "root"):
            faults.append(f"{m.name}: owned by {m.uname}:{m.gname} ({m.uid}:{m.gid}), not root")
        if m.mtime != when:
            faults.append(f"{m.name}: dated {m.mtime}, not the release's {when}")
    return faults
