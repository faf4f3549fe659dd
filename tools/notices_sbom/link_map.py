# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""What a GNU ld map says went into a program: the object files it loaded,
the archive members it took, and, for each member, the file and the symbol
that pulled it in."""

import dataclasses
import os.path
import pathlib
import re

# "archive(member)", as the map names a member.
MEMBER = re.compile(r"(?P<archive>[^ ()]+\.a)\((?P<member>[^()]+)\)")
# The line under a member: the file that referred to it and the symbol.
REFERENCE = re.compile(r"\s+(?P<file>\S+)(?: \(symbol from plugin\))? \((?P<symbol>.*)\)")
SHARED = re.compile(r"\.so(\.[0-9]+)*$|\.dll$")


@dataclasses.dataclass(frozen=True)
class Member:
    archive: str
    name: str
    # The file (an object, or "archive(member)") whose reference pulled it
    # in, and the symbol it referred to.
    wanted_by: str
    symbol: str

    @property
    def label(self):
        return f"{self.archive}({self.name})"


@dataclasses.dataclass
class LinkMap:
    objects: list  # object files loaded, in order
    members: list  # Member, in the map's order
    shared: list  # shared libraries, which the program only refers to

    def archives(self):
        return list(dict.fromkeys(m.archive for m in self.members))

    def files(self):
        """Every file whose code went into the program: each archive that
        gave at least one member, then the objects."""
        return self.archives() + self.objects


def parse(text):
    objects, members, shared = [], [], []
    lines = text.splitlines()
    # The first section: each member on a line of its own, and under it
    # what pulled it in.
    if lines and lines[0].startswith("Archive member included"):
        i = 1
        while i < len(lines) and not lines[i].startswith(("Discarded input", "Allocating common",
                                                         "Memory Configuration")):
            member = MEMBER.fullmatch(lines[i])
            if member:
                reference = REFERENCE.fullmatch(lines[i + 1]) if i + 1 < len(lines) else None
                if not reference:
                    raise ValueError(f"no reference under {lines[i]}")
                members.append(Member(member["archive"], member["member"], reference["file"],
                                      reference["symbol"]))
                i += 1
            i += 1
    for line in lines:
        if line.startswith("LOAD "):
            loaded = line[5:]
            if SHARED.search(loaded):
                shared.append(loaded)
            elif not loaded.endswith(".a") and loaded != "dll stuff":
                objects.append(loaded)
    return LinkMap(list(dict.fromkeys(objects)), members, list(dict.fromkeys(shared)))


def read(path):
    return parse(pathlib.Path(path).read_text(encoding="utf-8", errors="replace"))


def built_here(path, build_dir):
    """Whether the project built `path`: files in the build folder (the map
    names them relative to it), and the objects that link-time optimisation
    made from them (in /tmp: <name>.ltrans<n>.ltrans.o)."""
    if re.search(r"\.ltrans[0-9]*\.ltrans\.o$", path) or not path.startswith("/"):
        return True
    return inside(path, [build_dir])


def inside(path, folders):
    normal = pathlib.PurePosixPath(os.path.normpath(path))
    return any(normal.is_relative_to(os.path.normpath(d)) for d in folders if d)
