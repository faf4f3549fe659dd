# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""packaging/debian-lock.toml: the archives, and each package pinned by
version and the SHA-256 of its .deb.

    [[archive]]                   the suites, in the order they are read
    path = "debian"               under the mirror (XYZ_DEBIAN_MIRROR)
    suite = "bookworm"

    [[package]]
    name, architecture, version   the binary package
    suite                         the archive it is taken from
    sha256                        of its .deb
    source, source_version        its source package
    ship_source                   true: its complete source ships with
                                  the release (the C library's)
"""

import dataclasses
import tomllib


class LockError(Exception):
    pass


@dataclasses.dataclass(frozen=True)
class Suite:
    path: str
    suite: str


@dataclasses.dataclass(frozen=True)
class Pin:
    name: str
    architecture: str
    version: str
    suite: str
    sha256: str
    source: str
    source_version: str
    ship_source: bool = False


@dataclasses.dataclass(frozen=True)
class Lock:
    archives: tuple
    packages: tuple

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
        out.append(kind(**entry))
    return tuple(out)


def load(path):
    with open(path, "rb") as file:
        data = tomllib.load(file)
    return Lock(entries(Suite, data, "archive", path), entries(Pin, data, "package", path))


def dump(lock, header):
    """The lock as TOML, after `header` (comment lines)."""
    def value(v):
        return "true" if v is True else "false" if v is False else f'"{v}"'
    out = [header.rstrip("\n"), ""]
    for section, items in (("archive", lock.archives), ("package", lock.packages)):
        for item in items:
            out.append(f"[[{section}]]")
            for field in dataclasses.fields(item):
                v = getattr(item, field.name)
                if field.default is dataclasses.MISSING or v != field.default:
                    out.append(f"{field.name} = {value(v)}")
            out.append("")
    return "\n".join(out)
