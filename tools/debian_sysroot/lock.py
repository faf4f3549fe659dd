# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""packaging/debian-lock.toml: the archives, and every file that a build
takes from them, pinned by its path in the archive, its size and its
SHA-256. The lock is what a build trusts: a file that matches it is used,
wherever it came from, and no index is read. `update` makes and moves it
along the chain that Debian signs.

    [[archive]]                   the suites, in the order they are read
    path = "debian"               under the mirror (XYZ_DEBIAN_MIRROR)
    suite = "bookworm"
    date                          the Date of the signed index that the
                                  lock was made from: update refuses an
                                  older one
    architectures                 the release platforms' architectures
                                  that the suite carries, as its signed
                                  index said then: a platform whose
                                  architecture a suite lacks gets no
                                  updates from it (bookworm-security
                                  carries no s390x), which fetch says
    distro                        the purl distro of its packages, as its
                                  signed index names the release
                                  (Origin and Version: "debian-12"),
                                  which the SBOMs' purls give

    [[package]]
    name, architecture, version   the binary package
    suite                         the archive it is taken from
    path, size, sha256            of its .deb, in the archive
    source, source_version        its source package
    ship_source                   true: its complete source ships with
                                  the release (the C library's)

    [[source]]                    each file of a source that ships
    source, version, suite
    path, size, sha256
"""

import dataclasses
import re
import tomllib


class LockError(Exception):
    pass


@dataclasses.dataclass(frozen=True)
class Suite:
    path: str
    suite: str
    date: str = ""
    architectures: tuple = ()
    distro: str = ""

    def lacks(self, architecture):
        """Whether the suite does not carry `architecture`: unknown for a
        lock that does not list them, which carries all."""
        return bool(self.architectures) and architecture not in self.architectures


@dataclasses.dataclass(frozen=True)
class Pin:
    name: str
    architecture: str
    version: str
    suite: str
    path: str
    size: int
    sha256: str
    source: str
    source_version: str
    ship_source: bool = False


@dataclasses.dataclass(frozen=True)
class SourceFile:
    source: str
    version: str
    suite: str
    path: str
    size: int
    sha256: str


@dataclasses.dataclass(frozen=True)
class Lock:
    archives: tuple
    packages: tuple
    sources: tuple = ()

    def suite(self, name):
        for archive in self.archives:
            if archive.suite == name:
                return archive
        raise LockError(f"the lock has no [[archive]] with suite = \"{name}\"")


def entries(kind, data, section, path):
    names = {f.name for f in dataclasses.fields(kind)}
    required = {f.name for f in dataclasses.fields(kind) if f.default is dataclasses.MISSING}
    out = []
    for i, entry in enumerate(data.get(section, [])):
        where = f"{path}: [[{section}]] {entry.get('name', entry.get('suite', i + 1))}"
        if set(entry) - names or required - set(entry):
            raise LockError(f"{where}: fields {sorted((set(entry) - names) | (required - set(entry)))} "
                            "are unknown or missing")
        out.append(kind(**{k: tuple(v) if isinstance(v, list) else v for k, v in entry.items()}))
    return tuple(out)


def load(path):
    with open(path, "rb") as file:
        data = tomllib.load(file)
    unknown = set(data) - {"archive", "package", "source"}
    if unknown:
        raise LockError(f"{path}: sections {sorted(unknown)} are unknown")
    lock = Lock(entries(Suite, data, "archive", path), entries(Pin, data, "package", path),
                entries(SourceFile, data, "source", path))
    for item in lock.packages + lock.sources:
        if not isinstance(item.size, int) or not re.fullmatch(r"[0-9a-f]{64}", item.sha256):
            raise LockError(f"{path}: {item.path}: size {item.size!r} or sha256 {item.sha256!r} "
                            f"is not a size and a SHA-256")
        lock.suite(item.suite)
    shipped = {(p.source, p.source_version) for p in lock.packages if p.ship_source}
    pinned = {(s.source, s.version) for s in lock.sources}
    if shipped != pinned:
        raise LockError(f"{path}: the sources to ship {sorted(shipped)} are not those whose files it "
                        f"pins {sorted(pinned)}: run its update command")
    return lock


def dump(lock, header):
    """The lock as TOML, after `header` (comment lines)."""
    def value(v):
        if isinstance(v, tuple):
            return "[" + ", ".join(value(item) for item in v) + "]"
        return "true" if v is True else "false" if v is False else str(v) if isinstance(v, int) else f'"{v}"'
    out = [header.rstrip("\n"), ""]
    for section, items in (("archive", lock.archives), ("package", lock.packages),
                           ("source", lock.sources)):
        for item in items:
            out.append(f"[[{section}]]")
            for field in dataclasses.fields(item):
                v = getattr(item, field.name)
                if field.default is dataclasses.MISSING or v != field.default:
                    out.append(f"{field.name} = {value(v)}")
            out.append("")
    return "\n".join(out)
