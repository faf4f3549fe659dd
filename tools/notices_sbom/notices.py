# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""THIRD-PARTY-NOTICES: each component that the program carries, its
source, packages, licence and copyright, the files of it under terms of
their own, and the full text of each licence once."""

import os.path
import urllib.parse

from . import licences

RULE = "-" * 70


def snapshot(source, version):
    """Where Debian's snapshot archive keeps a version of a source package."""
    return f"https://snapshot.debian.org/package/{source}/{urllib.parse.quote(version, safe='')}/"


def component_section(component, settings):
    package = component.package
    lines = [RULE, component.name, ""]
    if package:
        lines += [f"  Source:    Debian source package {package.source}, version {package.source_version}",
                  "  Packages:  " + ", ".join(f"{p.name} {p.version}" for p in component.packages)]
    if component.supplied:
        lines += ["  Supplied:  " + "\n             ".join(component.supplied),
                  "             by whoever built this program (XYZ_LIBC_DIR), not by Debian"]
    lines += [f"  Licence:   {component.licence}"]
    lines += [f"  {line}" for line in component.entry.copyright]
    if component.terms:
        if component.entry.source_tree:
            lines += ["", "  Its files that the program carries, with their terms, as Debian's",
                      f"  copyright file for {package.name} gives them:"]
        else:
            source = component.entry.upstream.source
            lines += ["", "  Files of it that the program carries under terms of their own, as",
                      f"  their headers in the source package {source} {package.built_from(source)} give them:"]
        for terms in component.terms:
            lines += ["", "    Files:     " + ", ".join(terms.files),
                      "    Linked:    " + "\n               ".join(terms.members),
                      f"    Licence:   {terms.licence}"]
            lines += [f"    Copyright: {line}" for line in terms.holders]
    if component.entry.c_library:
        lines += c_library_paragraph(component, settings)
    return "\n".join(lines) + "\n"


def c_library_paragraph(component, settings):
    package = component.package
    if package is None:
        lines = ["", "  The GNU Lesser General Public License lets you have this library's",
                 "  source and link xyz with a changed version of it: whoever built this",
                 "  program supplied the library, and gives its source."]
    elif component.source_files:
        names = [os.path.basename(f) for f in component.source_files]
        lines = ["", "  The GNU Lesser General Public License lets you have this library's",
                 "  source and link xyz with a changed version of it. Its complete source,",
                 f"  Debian's source package {package.source}, version {package.source_version},",
                 "  is published with this program, in these files:",
                 *[f"      {name}" for name in names],
                 f"  `dpkg-source -x {names[0]}` unpacks it."]
    else:
        lines = ["", "  The GNU Lesser General Public License lets you have this library's",
                 "  source and link xyz with a changed version of it. Its source is",
                 f"  Debian's source package {package.source}, version {package.source_version},",
                 "  which Debian's snapshot archive keeps:",
                 f"      {snapshot(package.source, package.source_version)}"]
        glibc = dict(package.built_using).get("glibc")
        if package.source != "glibc" and glibc:
            lines += ["  That source package builds the cross C library from glibc's own, the",
                      f"  source package glibc, version {glibc}:",
                      f"      {snapshot('glibc', glibc)}"]
    preset = settings.relink_preset
    if preset:
        lines += ["", "  To link xyz with a changed C library, unpack xyz's source archive,",
                  f"  xyz-{settings.version}.tar.gz (MIT licence), published with this program, and,",
                  f"  on {settings.build_system} with the packages its README names, put",
                  f"  your libc.a and its start files ({settings.start_files}) in a folder",
                  "  DIR, then run in the source folder:",
                  f"      cmake --preset {preset} -DXYZ_LIBC_DIR=DIR",
                  f"      cmake --build --preset {preset} --target xyz",
                  "  XYZ_LIBC_DIR puts DIR first where the linker looks for libraries and",
                  f"  start files (-BDIR -LDIR), so build/{preset}/xyz is linked",
                  "  with DIR/libc.a."]
    return lines


def write(components, table, settings):
    """The notices as one string, lines ending in a line feed."""
    out = [f"Third-party notices for xyz {settings.version} for {settings.platform}\n\n"
           f"xyz itself is under the MIT licence: see {settings.licence_file}. The program carries code\n"
           "of the components below, which the linker took from these Debian packages\n"
           "when it built the program; each is under its own licence, whose full text\n"
           "follows the list.\n"]
    texts = {}  # table index: the component whose package's files it is read from
    for component in components:
        out.append("\n" + component_section(component, settings))
        for i in component.texts:
            texts.setdefault(i, component)
    out.append(f"\n{RULE}\nLicence texts\n\n"
               "The full text of each licence that the components above name, once.\n")
    ids = [table.texts[i].id for i in texts]
    for i, component in texts.items():
        entry = table.texts[i]
        heading = f"{entry.id}: {entry.name}"
        if ids.count(entry.id) > 1:
            heading += f"\n(the wording {entry.wording})" if entry.wording else \
                f"\n(the wording that Debian's copyright file calls {entry.dep5})"
        body = licences.checked_text(entry, component.text_file,
                                     component.package.root if component.package else "")
        out.append(f"\n{RULE}\n{heading}\n{RULE}\n\n{body}")
    return "".join(out)
