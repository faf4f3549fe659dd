# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""What Debian's package database says of a file: the binary package that
ships it, that package's version, source package and the sources it was
built with."""

import dataclasses
import functools
import io
import json
import os.path
import re
import subprocess
import tarfile

from . import UnknownText


@dataclasses.dataclass(frozen=True)
class Package:
    name: str
    architecture: str
    version: str
    source: str
    source_version: str
    # Built-Using: (source package, version) pairs, the sources that a
    # package built from another source package (a cross toolchain) carries.
    built_using: tuple
    # Where its files are: "" for the system's own packages, or a sysroot
    # that they were unpacked into.
    root: str = ""
    # The purl distro of a sysroot's package, as the lock gives its suite;
    # "" for the system's own, which are the running system's.
    distro: str = ""

    @property
    def copyright_file(self):
        return f"{self.root}/usr/share/doc/{self.name}/copyright"

    def path_in_package(self, path):
        """A file's real path as the package ships it: under its root."""
        real = os.path.realpath(path)
        return "/" + os.path.relpath(real, os.path.realpath(self.root)) if self.root else real

    def built_from(self, upstream_source):
        """The Debian version of `upstream_source` that this package was
        built from: its own source's, or the one Built-Using names."""
        if self.source == upstream_source:
            return self.source_version
        if upstream_source in dict(self.built_using):
            return dict(self.built_using)[upstream_source]
        raise LookupError(f"{self.name} {self.version} is built from {self.source} "
                          f"{self.source_version}, and Built-Using names no {upstream_source}")

    def upstream_version(self, upstream_source):
        return upstream(self.built_from(upstream_source))


def upstream(debian_version):
    """The upstream part of a Debian version: no epoch, no revision."""
    version = debian_version.split(":", 1)[-1]
    return version.rsplit("-", 1)[0] if "-" in version else version


def dpkg_query(*args):
    return subprocess.run(["dpkg-query", *args], check=True, capture_output=True,
                          text=True).stdout


# Sysroots whose packages dpkg's database does not know: (root, {path in
# the package: Package}), read from the list that debian_sysroot wrote.
SYSROOTS = []


def use_sysroot(root):
    with open(os.path.join(root, "debian-packages.json"), encoding="utf-8") as file:
        listed = json.load(file)["packages"]
    files = {}
    for p in listed:
        package = Package(p["name"], p["architecture"], p["version"], p["source"], p["source_version"],
                          tuple(tuple(b) for b in p["built_using"]), root, p["distro"])
        files.update({path: package for path in p["files"]})
    SYSROOTS.append((os.path.realpath(root), files))


def in_sysroot(path):
    real = os.path.realpath(path)
    return any(real.startswith(root + "/") for root, _ in SYSROOTS)


def package_of(path):
    """The Debian package that ships a file, from a sysroot's list or from
    dpkg's database; None where no package does."""
    for root, files in SYSROOTS:
        for candidate in (os.path.normpath(path), os.path.realpath(path)):
            if candidate.startswith(root + "/"):
                inside = candidate[len(root):]
                if inside in files:
                    return files[inside]
    found = owner(path)
    return package(found) if found else None


def owner(path):
    """"<package>[:<arch>]" that owns path, or None; a file that more than
    one package ships cannot be placed in one, and fails."""
    found = owners(path)
    if len(found) > 1:
        raise UnknownText(f"{path} is owned by more than one package: {', '.join(found)}")
    return found[0] if found else None


@functools.lru_cache(maxsize=None)
def owners(path):
    """Each "<package>[:<arch>]" that ships path, from the line of
    `dpkg-query -S` that names it, past any lines on diversions; () where
    none does. Debian records each file under the path it ships it at,
    which may differ from the one the linker used by "..", or by a link
    such as /lib to /usr/lib."""
    real = os.path.realpath(path)
    for candidate in dict.fromkeys([os.path.normpath(path), real, re.sub("^/usr/lib/", "/lib/", real)]):
        result = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        if result.returncode != 0:
            continue
        # Each line is "<package>[, <package>...]: <path>" or a diversion.
        lines = [line for line in result.stdout.splitlines()
                 if not line.startswith(("diversion by ", "local diversion "))]
        found = [re.fullmatch(r"([^ ,:]+(?::[a-z0-9]+)?)((?:, [^ ,:]+(?::[a-z0-9]+)?)*): (/.*)", line)
                 for line in lines]
        if not lines or not all(found):
            raise UnknownText(f"dpkg-query -S {candidate}: not '<package>: <path>': {result.stdout!r}")
        return (found[0][1], *(p for p in found[0][2].split(", ") if p))
    return ()


@functools.lru_cache(maxsize=None)
def package(name):
    fields = dpkg_query("-W", "-f", "${Package}\n${Architecture}\n${Version}\n${source:Package}\n"
                        "${source:Version}\n${Built-Using}", name).split("\n")
    if len(fields) != 6 or not all(fields[:5]):
        raise UnknownText(f"dpkg-query -W {name}: not the six fields asked for: {fields!r}")
    built_using = tuple(re.findall(r"([^ ,(]+) \(= ([^)]+)\)", fields[5]))
    return Package(fields[0], fields[1], fields[2], fields[3], fields[4], built_using)


def dpkg_version():
    text = dpkg_query("--version")
    found = re.search(r"version ([0-9][^ \n]*[0-9])", text)
    if not found:
        raise UnknownText(f"dpkg-query --version: no version in its first line: {text.splitlines()[:1]}")
    return found[1]


def changelog_path(name, root=""):
    """Where a Debian package keeps its Debian changelog."""
    return f"{root}/usr/share/doc/{name}/changelog.Debian.gz"


def deb_tar(package, part):
    """The files ("fsys") or the control files ("ctrl") of a .deb, as
    dpkg-deb gives them: an open tar archive."""
    data = subprocess.run(["dpkg-deb", f"--{part}-tarfile", str(package)], check=True, capture_output=True).stdout
    return tarfile.open(fileobj=io.BytesIO(data))
