# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""What each platform's package must be, where the build does not say it:
the layout comes from packaging/layout.txt, which the build installs by,
and the GCC version from the shipped program itself."""

import dataclasses
import pathlib
import re
import tarfile
import zipfile

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]


@dataclasses.dataclass(frozen=True)
class Component:
    """A component that the link must have taken in: its SBOM name and
    description, the Debian package and source (patterns: their names carry
    the compiler's version), a symbol that only its code defines, and
    archives of it that the link must use."""
    name: str
    description: str
    debian_package: str
    source: str
    symbol: str
    archives: tuple


@dataclasses.dataclass(frozen=True)
class Platform:
    name: str            # as the package's name gives it
    layout: str          # of packaging/layout.txt
    program: str         # the program's path in the package
    program_file: str    # its name in the build folder
    tools: str           # the binutils prefix for its objects
    components: tuple
    debian_architecture: str = ""  # of the locked packages it is built against
    machine: str = ""    # ELF only: readelf's Machine, and the oldest kernel
    kernel: str = ""
    first_instruction: str = ""  # of main: its control-flow protection
    notices: str = "share/doc/xyz/THIRD-PARTY-NOTICES"
    crlf_files: tuple = ()

    @property
    def windows(self):
        return self.layout == "windows"


GCC = Component("gcc", "GCC runtime libraries", r"libstdc\+\+-\d+-dev", r"gcc-\d+",
                "_ZNSt8ios_base4InitC1Ev", ("libstdc++.a", "libgcc.a"))
GLIBC = Component("glibc", "GNU C Library", r"libc6-dev", "glibc", "__libc_start_main", ("libc.a",))

PLATFORMS = {p.name: p for p in [
    Platform("linux-x86_64", "linux", "bin/xyz", "xyz", "", (GLIBC, GCC),
             debian_architecture="amd64", machine="Advanced Micro Devices X86-64", kernel="3.2.0",
             first_instruction="endbr64"),
    Platform("linux-aarch64", "linux", "bin/xyz", "xyz", "aarch64-linux-gnu-", (GLIBC, GCC),
             debian_architecture="arm64", machine="AArch64", kernel="3.7.0",
             first_instruction=r"paciasp|bti\s+c"),
    Platform("win32", "windows", "xyz.exe", "xyz.exe", "i686-w64-mingw32-",
             (dataclasses.replace(GCC, debian_package=r"g\+\+-mingw-w64-i686-posix",
                                  symbol="__ZNSt8ios_base4InitC1Ev"),
              Component("mingw-w64", "winpthreads", "mingw-w64-i686-dev", "mingw-w64",
                        "_pthread_mutex_lock", ("libpthread.a",)),
              Component("mingw-w64", "mingw-w64 runtime", "mingw-w64-i686-dev", "mingw-w64",
                        "___mingw_strtof", ("libmingwex.a", "libmsvcrt.a", "libkernel32.a"))),
             notices="THIRD-PARTY-NOTICES.txt",
             crlf_files=("README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt")),
]}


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
            return {m.name: ("d" if m.isdir() else "-") + mode_string(m.mode)[1:]
                    for m in archive.getmembers()}


def mode_string(mode):
    kind = "d" if mode & 0o40000 else "-"
    bits = "".join(c if mode & (1 << (8 - i)) else "-" for i, c in enumerate("rwxrwxrwx"))
    return kind + bits
