# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""What a GNU ld map says went into a program: the object files it loaded,
the archive members it took, and, for each member, the file and the symbol
that pulled it in."""

import dataclasses
import os.path
import pathlib
import re

from . import UnknownText

# "archive(member)", as the map names a member.
MEMBER = re.compile(r"(?P<archive>[^()]+\.a)\((?P<member>[^()]+)\)")
# What pulled a member in: the file that referred to it and the symbol, or
# the --whole-archive option, which takes every member with no reference.
# A path may hold a space, but not two in a row, which ld puts between columns.
REFERENCE = re.compile(r"(?P<file>\S+(?: \S+)*?)(?: \(symbol from plugin\))? \((?P<symbol>.*)\)|"
                       r"\((?P<whole>--whole-archive)\)")
# ld writes the reference on the member's line when the member's name
# leaves room for it, at column 30, and on the next line when it does not.
MEMBER_LINE = re.compile(r"(?P<label>\S+(?: \S+)*)(?: {2,}(?P<reference>\S.*))?")
REFERENCE_LINE = re.compile(r" {30}(?P<reference>\S.*)")
# The headings of the map's parts, as GNU ld writes them in English: the
# members come first, when any were taken.
MEMBERS_HEADING = "Archive member included to satisfy reference by file (symbol)"
HEADINGS = {MEMBERS_HEADING, "As-needed library included to satisfy reference by file (symbol)",
            "Merging program properties", "Allocating common symbols", "Discarded input sections",
            "Memory Configuration", "Linker script and memory map", "Cross Reference Table"}
SCRIPT_HEADING = "Linker script and memory map"
# An object that link-time optimisation made, named as a temporary file.
LTRANS = re.compile(r"\.ltrans[0-9]*\.ltrans\.o$")
# What ld loads of its own making, not a file: Windows import stubs, and
# the veneers and stubs it adds to reach far code.
LINKER_MADE = {"dll stuff", "linker stubs"}
SHARED = re.compile(r"\.so(\.[0-9]+)*$|\.dll$")
# An input section of code in the memory map, on one line or, where its
# name is long, on two.
CODE = re.compile(r" (?P<name>\.text\S*) +0x(?P<address>[0-9a-f]+) +0x(?P<size>[0-9a-f]+) (?P<file>\S.*)")
CODE_NAME = re.compile(r" (?P<name>\.text\S*)")
CODE_PLACE = re.compile(r" {16}0x(?P<address>[0-9a-f]+) +0x(?P<size>[0-9a-f]+) (?P<file>\S.*)")


@dataclasses.dataclass(frozen=True)
class Member:
    archive: str
    name: str
    # The file (an object, or "archive(member)") whose reference pulled it
    # in, and the symbol it referred to; both "" for a member that
    # --whole-archive took.
    wanted_by: str
    symbol: str

    @property
    def label(self):
        return f"{self.archive}({self.name})"


@dataclasses.dataclass(frozen=True)
class Section:
    """An input section of code that the program holds: where it lies in
    the program, and the file (an object, or "archive(member)") it came
    from."""
    name: str
    address: int
    size: int
    file: str


@dataclasses.dataclass
class LinkMap:
    objects: list  # object files loaded, in order
    members: list  # Member, in the map's order
    shared: list  # shared libraries, which the program only refers to
    code: list = dataclasses.field(default_factory=list)  # Section, of each .text input section

    def archives(self):
        return list(dict.fromkeys(m.archive for m in self.members))

    def files(self):
        """Every file whose code went into the program: each archive that
        gave at least one member, then the objects."""
        return self.archives() + self.objects


class MapError(UnknownText):
    """A map with text that this reader does not know."""


def parse(text, name="the map"):
    lines = text.splitlines()

    def fault(number, what):
        return MapError(f"{name}:{number}: {what}: {lines[number - 1]!r}. The reader knows GNU ld's "
                        f"map as it is written in the C locale (LC_ALL=C, LANGUAGE unset)")

    if not lines or lines[0] not in HEADINGS:
        raise MapError(f"{name}:1: not a heading of GNU ld's map in English: "
                       f"{lines[0] if lines else ''!r}. The reader knows the map as ld writes it "
                       f"in the C locale (LC_ALL=C, LANGUAGE unset)")
    members = []
    number = 1
    if lines[0] == MEMBERS_HEADING:
        # Each member, and under it or beside it what pulled it in.
        pending = None
        for number, line in enumerate(lines[1:], start=2):
            if line in HEADINGS:
                break
            if not line:
                continue
            below = REFERENCE_LINE.fullmatch(line)
            if below:
                if pending is None:
                    raise fault(number, "a reference under no archive member")
                reference = REFERENCE.fullmatch(below["reference"])
                if not reference:
                    raise fault(number, "not a reference to a member")
                members.append(member_of(pending, reference))
                pending = None
                continue
            if pending is not None:
                raise fault(number - 1, "an archive member with no reference under it")
            found = MEMBER_LINE.fullmatch(line)
            member = MEMBER.fullmatch(found["label"]) if found else None
            if not member:
                raise fault(number, "not an archive member")
            if found["reference"] is None:
                pending = member
                continue
            reference = REFERENCE.fullmatch(found["reference"])
            if not reference:
                raise fault(number, "not a reference to a member")
            members.append(member_of(member, reference))
        else:
            raise fault(len(lines), "the archive members run to the end, with no part after them")
        if pending is not None:
            raise fault(number - 1, "an archive member with no reference under it")
        if not members:
            raise fault(1, "a heading of archive members with none under it")

    if SCRIPT_HEADING not in lines[number - 1:]:
        raise MapError(f"{name}: no heading {SCRIPT_HEADING!r}, under which ld lists the files it "
                       f"loaded")
    objects, shared, code = [], [], []
    script = lines.index(SCRIPT_HEADING, number - 1)
    for previous, line in zip(lines[script - 1:], lines[script:]):
        named = CODE_NAME.fullmatch(previous)
        found = CODE.fullmatch(line) or (CODE_PLACE.fullmatch(line) if named else None)
        if found and int(found["size"], 16):
            name = found.groupdict().get("name") or named["name"]
            code.append(Section(name, int(found["address"], 16), int(found["size"], 16), found["file"]))
    for line in lines[number - 1:]:
        if line.startswith("LOAD "):
            loaded = line[5:]
            if SHARED.search(loaded):
                shared.append(loaded)
            elif not loaded.endswith(".a") and loaded not in LINKER_MADE:
                objects.append(loaded)
    if not objects:
        raise MapError(f"{name}: no object file loaded (no line LOAD <file>.o)")
    return LinkMap(list(dict.fromkeys(objects)), members, list(dict.fromkeys(shared)), code)


def member_of(member, reference):
    if reference["whole"]:
        return Member(member["archive"], member["member"], "", "")
    return Member(member["archive"], member["member"], reference["file"], reference["symbol"])


def read(path):
    return parse(pathlib.Path(path).read_text(encoding="utf-8", errors="replace"), str(path))


def built_here(path, build_dir):
    """Whether the project built `path`: files in the build folder (the map
    names them relative to it), and the objects that link-time optimisation
    made from them (in /tmp: <name>.ltrans<n>.ltrans.o)."""
    if LTRANS.search(path) or not path.startswith("/"):
        return True
    return inside(path, [build_dir])


def inside(path, folders):
    normal = pathlib.PurePosixPath(os.path.normpath(path))
    return any(normal.is_relative_to(os.path.normpath(d)) for d in folders if d)
