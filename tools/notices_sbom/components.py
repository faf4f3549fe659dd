# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The third-party components of a link: each linked file from outside the
project, the Debian package it came from and the table's component that
takes it; and, member by member, the licence of what the program carries."""

import dataclasses
import fnmatch
import hashlib
import os.path
import re
import subprocess

from . import debian_facts
from . import licences
from . import link_map
from . import table
from . import UnknownText


class LinkError(Exception):
    pass


@dataclasses.dataclass
class Terms:
    """Linked members under one set of terms: a Files paragraph of a DEP-5
    file, or a [[component.files]] entry."""
    files: list  # the patterns or source files that name them
    licence: str
    copyright: list
    members: list = dataclasses.field(default_factory=list)
    wording: str = ""  # of its licence's texts, where an ID has more than one

    @property
    def holders(self):
        """Its copyright lines. DEP-5 writes "public-domain" where a file
        has no holder: that is no copyright line."""
        return [line for line in self.copyright if line and line.lower() != "public-domain"]


@dataclasses.dataclass
class LinkedFile:
    path: str  # as the map names it
    package: debian_facts.Package  # None where whoever builds supplied it
    members: list  # link_map.Member, none for an object file
    licence: str = ""  # the terms of what the program carries of it

    @property
    def real_path(self):
        return os.path.realpath(self.path)

    def units(self):
        """What the link took of it: its members, or an object file whole,
        as a member of itself."""
        return self.members or [link_map.Member(self.path, os.path.basename(self.path), "", "")]


@dataclasses.dataclass
class Component:
    entry: table.ComponentEntry
    files: list = dataclasses.field(default_factory=list)
    terms: list = dataclasses.field(default_factory=list)  # Terms of its own files
    licence: str = ""
    texts: list = dataclasses.field(default_factory=list)  # the table's texts it names
    # The C library's complete source, published with the program: paths.
    source_files: list = dataclasses.field(default_factory=list)

    @property
    def name(self):
        return self.entry.name

    @property
    def packages(self):
        return list(dict.fromkeys(f.package for f in self.files if f.package))

    @property
    def package(self):
        """The first Debian package it came from; None where whoever built
        the program supplied all of it."""
        return next(iter(self.packages), None)

    @property
    def supplied(self):
        """The files of it that whoever built the program supplied."""
        return [f.path for f in self.files if f.package is None]

    @property
    def upstream_version(self):
        return self.package.upstream_version(self.entry.upstream.source) if self.package else ""

    @property
    def text_file(self):
        """The copyright file that "copyright" means for its texts."""
        return self.package.copyright_file if self.package else None


def archive_members(archive, objdump):
    """Each member of an archive, in order: its name, its .file name (None
    for an import stub) and the external symbols it defines. Members of one
    name are told apart by position."""
    listing = subprocess.run([objdump, "-t", archive], check=True, capture_output=True,
                             text=True).stdout
    members = []
    for line in listing.splitlines():
        header = re.match(r"(\S+):\s+file format ", line)
        if header:
            members.append({"name": header[1], "file": None, "defines": set()})
        elif members and "(scl 103)" in line and members[-1]["file"] is None:
            members[-1]["file"] = line.rsplit(" ", 1)[-1]
        elif members and re.search(r"\(sec +[1-9][0-9]*\).*\(scl +2\)", line):
            members[-1]["defines"].add(line.rsplit(" ", 1)[-1])
    if not members:
        raise UnknownText(f"{objdump} -t {archive} names no member (no line '<member>: file format ...')")
    return members


def defines(member, symbol):
    # 32-bit x86 COFF symbols carry a leading underscore, which the map drops.
    return symbol in member["defines"] or "_" + symbol in member["defines"]


class SourcePlacer:
    """Where in the component's source tree each linked member of an
    archive comes from."""

    def __init__(self, component, table, table_dir, objdump):
        self.subpath = component.entry.subpath
        tree = (table_dir / component.entry.source_tree).read_text().split()
        self.tree = [p for p in tree if p.startswith(self.subpath + "/")]
        self.decisions = table.sources
        self.objdump = objdump
        self.archives = {}

    def same_name(self, member):
        if member.archive not in self.archives:
            self.archives[member.archive] = archive_members(member.archive, self.objdump)
        # objdump heads an object file with its path.
        return [m for m in self.archives[member.archive] if os.path.basename(m["name"]) == member.name]

    def label(self, member):
        """"archive(member)", with the source path where the archive has
        more than one member of that name; an object file by its name."""
        if member.archive.endswith(".a"):
            label = f"{os.path.basename(member.archive)}({member.name})"
            if len(self.same_name(member)) > 1:
                label = f"{label[:-1]}: {self.place(member)[0]})"
            return label
        return member.name

    def member(self, member):
        """The member's entry from objdump: the one that defines the symbol
        the link wanted, where the archive has more than one of its name."""
        same_name = self.same_name(member)
        if len(same_name) > 1:
            same_name = [m for m in same_name if defines(m, member.symbol)]
        if len(same_name) != 1:
            raise LinkError(f"{member.label}: {len(same_name)} members of that name define "
                            f"{member.symbol}, which the link wanted")
        return same_name[0]

    def place(self, member):
        """The member's source path, and the patterns of further Files
        paragraphs that the table says hold for it."""
        entry = self.member(member)
        source = entry["file"]
        if source in (None, "fake"):
            # An import stub, or the head or tail that dlltool gives an
            # import library ("fake"): made from the module definition of
            # its DLL.
            stem = re.sub(r"^lib|\.a$", "", os.path.basename(member.archive))
            for path in (f"{self.subpath}/lib32/{stem}.def", f"{self.subpath}/lib-common/{stem}.def.in",
                         f"{self.subpath}/lib-common/{stem}.def"):
                if path in self.tree:
                    return path, []
            raise LinkError(f"{member.label}: an import stub, and {self.subpath} has no "
                            f"module definition {stem}.def")
        # COFF cuts .file names to 14 characters.
        names = [p for p in self.tree if os.path.basename(p) == source or
                 len(source) == 14 and os.path.basename(p).startswith(source)]
        decided = [d for d in self.decisions if d.file == source and defines(entry, d.defines)]
        if len(decided) == 1 and decided[0].path in names:
            return decided[0].path, list(decided[0].also)
        if len(names) == 1 and not decided:
            return names[0], []
        raise LinkError(f"{member.label}, from {source}: the source tree has "
                        f"{', '.join(names) or 'no such file'}; say which with a [[source]] "
                        "entry naming a symbol it defines")


def find_component(table, package, file_name):
    for entry in table.components:
        if re.search(entry.packages, package.name) and (
                not entry.file_names or re.search(entry.file_names, file_name)):
            return entry
    return None


def inventory(the_map, table, table_dir, build_dir, own_dirs, objdump):
    """The components that the link used, in the table's order. Files in
    `own_dirs` are a C library that whoever builds supplies (XYZ_LIBC_DIR):
    they belong to the table's C library, with no Debian package."""
    if the_map.shared:
        raise LinkError("xyz is linked against shared libraries:\n  " + "\n  ".join(the_map.shared)
                        + "\nRelease builds link statically, so that the program carries all of "
                        "its code and the notices cover it: link with -static-pie or -static "
                        "(XYZ_LINK, which the platform's row sets), or build without "
                        "XYZ_RELEASE_EXTRAS.")
    by_name = {}
    errors = []
    c_library = next((e for e in table.components if e.c_library), None)
    for path in the_map.files():
        # A sysroot in the build folder holds Debian's files, not ours.
        if link_map.built_here(path, build_dir) and not debian_facts.in_sysroot(path):
            continue
        if link_map.inside(path, own_dirs) and c_library:
            component = by_name.setdefault(c_library.name, Component(c_library))
            component.files.append(LinkedFile(path, None, [m for m in the_map.members
                                                           if m.archive == path]))
            continue
        package = debian_facts.package_of(path)
        if package is None:
            errors.append(f"{path}: no Debian package owns it and this project did not build it")
            continue
        entry = find_component(table, package, os.path.basename(path))
        if entry is None:
            errors.append(f"{path}: from Debian package {package.name}, which no component "
                          "in the table covers")
            continue
        component = by_name.setdefault(entry.name, Component(entry))
        component.files.append(LinkedFile(path, package, [m for m in the_map.members
                                                          if m.archive == path]))
    if errors:
        raise LinkError("The link took in files that the third-party notices cannot cover:\n  "
                        + "\n  ".join(errors) + "\nAdd each package, with its licence, to the table.")
    components = [by_name[e.name] for e in table.components if e.name in by_name]
    for component in components:
        sources = {(p.source, p.source_version) for p in component.packages}
        if len(sources) > 1:
            raise LinkError(f"{component.name} comes from more than one source version: {sources}")
    return components


def settle_licences(components, table, table_dir, objdump, expressions):
    """Each component's terms and licence: a DEP-5 component's from the
    paragraphs of its members; another's from the table, with the terms of
    its files that have their own."""
    for component in components:
        entry = component.entry
        if entry.source_tree:
            copyright = licences.read_dep5(component.text_file)
            check_copyright_lines(component, copyright)
            placer = SourcePlacer(component, table, table_dir, objdump)
            by_paragraph = {}
            for file in component.files:
                file_terms = []
                for member in file.units():
                    path, also = placer.place(member)
                    paragraphs = [copyright.find_files_paragraph(path)]
                    for pattern in also:
                        paragraphs += [p for p in copyright.all_files_paragraphs()
                                       if pattern in p.files]
                    for paragraph in paragraphs:
                        if paragraph is None:
                            raise LinkError(f"{member.label}: no Files paragraph matches {path}")
                        key = paragraph.files
                        if key not in by_paragraph:
                            expression, texts = dep5_expression(paragraph.license.synopsis, table,
                                                                expressions)
                            by_paragraph[key] = Terms(
                                [], expression,
                                [line.strip() for line in paragraph.copyright.split("\n")])
                            component.terms.append(by_paragraph[key])
                            component.texts += texts
                        terms = by_paragraph[key]
                        terms.files += [p for p in paragraph.files if fnmatch.fnmatchcase(path, p)
                                        or p in also]
                        terms.members.append(placer.label(member))
                        file_terms.append(terms.licence)
                file.licence = expressions.conjunction(file_terms)
            component.licence = expressions.conjunction(t.licence for t in component.terms)
        else:
            # A C library that whoever built the program supplied is under
            # the LGPL, as what it is made from is; its other notices are
            # theirs to give.
            base = entry.licence if component.package else entry.supplied_licence
            own = [base]
            by_file = {file.path: [base] for file in component.files}
            for files in entry.member_terms:
                terms = Terms([files.source], expressions.check(files.licence),
                              list(files.copyright), wording=files.wording)
                for file in component.files:
                    for member in file.members:
                        label = f"{os.path.basename(member.archive)}({member.name})"
                        if re.search(files.members, label):
                            terms.members.append(label)
                            by_file[file.path].append(terms.licence)
                if terms.members:
                    component.terms.append(terms)
                    own.append(terms.licence)
                    component.texts += [text_of(table, i, files.wording)
                                        for i in expressions.ids(terms.licence)]
            for file in component.files:
                file.licence = expressions.conjunction(by_file[file.path])
            component.licence = expressions.conjunction(own)
            component.texts = [text_of(table, i) for i in expressions.ids(base)] + component.texts
        component.texts = list(dict.fromkeys(component.texts))
        for terms in component.terms:
            terms.files = list(dict.fromkeys(terms.files))
            terms.members = list(dict.fromkeys(terms.members))


def dep5_expression(synopsis, table, expressions):
    """A DEP-5 licence synopsis ("GPL-2+ or BSD-3-clause", say) as an SPDX
    expression, through the names the table's texts give."""
    words = re.split(r" +(and|or) +", synopsis)
    parts, texts = [], []
    for word in words:
        if word in ("and", "or"):
            parts.append(word.upper())
            continue
        found = [i for i, t in enumerate(table.texts) if t.dep5 == word]
        if not found:
            raise LinkError(f"Debian's copyright file gives a licence as {word}, for which the "
                            f"table has no [[text]] with dep5 = \"{word}\"")
        parts.append(table.texts[found[0]].id)
        texts.append(found[0])
    return expressions.check(" ".join(parts)), texts


def text_of(table, licence_id, wording=""):
    """The table's text for a licence or exception ID: of the wording
    named, where the ID has texts of more than one; else its first."""
    found = [i for i, entry in enumerate(table.texts) if entry.id == licence_id]
    if not found:
        raise LinkError(f"the table has no [[text]] for {licence_id}")
    worded = [i for i in found if table.texts[i].wording]
    if wording and worded:
        found = [i for i in worded if table.texts[i].wording == wording]
        if not found:
            raise LinkError(f"the table has no [[text]] for {licence_id} in the wording {wording!r}")
    return found[0]


def copyright_lines(copyright):
    """Every Files paragraph's patterns and copyright lines, as one text."""
    return "".join(f"Files: {' '.join(p.files)}\nCopyright: {p.copyright or ''}\n"
                   for p in copyright.all_files_paragraphs())


def check_copyright_lines(component, copyright):
    """A changed copyright line in Debian's file fails, as a changed
    licence text does."""
    path = component.package.path_in_package(component.text_file)
    digest = hashlib.sha256(copyright_lines(copyright).encode("utf-8")).hexdigest()
    pinned = component.entry.copyright_sha256.get(path)
    if pinned != digest:
        raise LinkError(f"{component.name}: the copyright lines of the Files paragraphs of {path} have "
                        f"SHA-256 {digest}, but the table pins {pinned or 'none for that file'}: "
                        "read the lines, and mend the notices' terms or the pin")
