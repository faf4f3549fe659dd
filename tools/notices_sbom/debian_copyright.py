# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""/usr/share/doc/xyz/copyright of the Debian package, in Debian's
machine-readable format (copyright-format 1.0), from the same components,
terms and licence texts as the notices: xyz's own files, then, for each
component, the files of its Debian packages whose code the program
carries, and the files of it under terms of their own."""

import re

from .components import LinkError
from . import licences
from . import notices

FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
# SPDX IDs whose Debian short names differ, and the licences whose text
# every Debian system has in /usr/share/common-licenses.
SHORT_NAMES = {"MIT": "Expat", "LGPL-2.1-or-later": "LGPL-2.1+", "GPL-2.0-or-later": "GPL-2+",
               "GPL-3.0-or-later": "GPL-3+"}
COMMON_LICENCES = {"LGPL-2.1+": ("GNU Lesser General Public License", "2.1", "LGPL-2.1"),
                   "GPL-2+": ("GNU General Public License", "2", "GPL-2"),
                   "GPL-3+": ("GNU General Public License", "3", "GPL-3")}


def short_name(licence_id, table):
    """The Debian short name of a licence or exception ID: Debian's own, the
    DEP-5 name the table reads its text by, or the ID without LicenseRef-."""
    if licence_id in SHORT_NAMES:
        return SHORT_NAMES[licence_id]
    dep5 = [t.dep5 for t in table.texts if t.id == licence_id and t.dep5]
    return dep5[0] if dep5 else re.sub(r"^LicenseRef-", "", licence_id)


def exception_keyword(exception_id):
    return re.sub(r"-exception-", "-", exception_id)


def field(name, value):
    """A field: the first line after the name, each further line indented
    by one space, an empty one as " ."."""
    lines = value.rstrip("\n").split("\n")
    return "\n".join([f"{name}: {lines[0]}".rstrip()] +
                     [f" {line}" if line.strip() else " ." for line in lines[1:]])


def paragraph(*fields):
    return "\n".join(field(name, value) for name, value in fields if value) + "\n"


def common_text(name):
    title, version, file = COMMON_LICENCES[name]
    return (f"\nOn Debian systems, the complete text of the {title}\n"
            f"version {version} can be found in /usr/share/common-licenses/{file}.")


def write(components, table, settings, own_licence):
    """The copyright file as a string. `own_licence` is xyz's LICENSE,
    whose copyright line and text are those of xyz's own files."""
    own = open(own_licence, encoding="utf-8").read()
    own_copyright = re.search(r"^Copyright (?:\(c\) )?(.+)$", own, re.M)[1]
    own_text = own.split(own_copyright, 1)[1].strip("\n")
    built_from = ", ".join(f"{c.package.source} {c.package.source_version}"
                           for c in components if c.package)
    names = {"Expat": None}  # short name: its SPDX ID; None for xyz's own text
    exceptions = {}  # "A with B exception": (A, B's SPDX ID, the wording of B's text)

    def licence_of(expression, wording=""):
        """An SPDX expression in the format's syntax ("A WITH B" as "A with
        B exception", AND and OR in lower case), noting each licence and
        exception it names. The format has no parentheses."""
        if "(" in expression:
            raise LinkError(f"{expression}: no form in Debian's copyright format for a choice "
                            "within a conjunction")
        parts = []
        for term in re.split(r" (AND|OR) ", expression):
            if term in ("AND", "OR"):
                parts.append(term.lower())
                continue
            licence, _, exception = term.partition(" WITH ")
            name = short_name(licence, table)
            names.setdefault(name, licence)
            if exception:
                combined = f"{name} with {exception_keyword(exception)} exception"
                exceptions.setdefault(combined, (name, exception, wording))
                name = combined
            parts.append(name)
        return " ".join(parts)

    # The terms of the package as a whole, the program's: xyz's own and
    # every component's, and those of the files with terms of their own.
    terms_of_all = [("MIT", "")]
    for component in components:
        terms_of_all.append((component.entry.licence if component.package else component.entry.supplied_licence, ""))
        terms_of_all += [(terms.licence, terms.wording) for terms in component.terms]
    whole = []
    for expression, wording in terms_of_all:
        written = licence_of(expression, wording)
        if " or " in written:
            raise LinkError(f"{expression}: no form in Debian's copyright format for a choice within "
                            "the terms of the package as a whole")
        whole += written.split(" and ")
    whole = " and ".join(dict.fromkeys(whole))
    holders = [own_copyright] + [line for c in components for line in c.entry.copyright] + \
        [line for c in components for terms in c.terms for line in terms.holders]
    # The Lesser GPL's offer for the C library: its source, which ships with
    # the release, and how to link xyz with a changed one.
    c_library = next((c for c in components if c.entry.c_library), None)
    offer = [line[2:] if line.startswith("  ") else line
             for line in notices.c_library_paragraph(c_library, settings)] if c_library else []
    out = [paragraph(
        ("Format", FORMAT), ("Upstream-Name", "xyz"), ("Upstream-Contact", settings.contact),
        ("Source", f"xyz-{settings.version}.tar.gz, published with this package"),
        ("License", whole),
        ("Comment", "/usr/bin/xyz is linked statically: it carries the code of the\n"
                    "components below, which the linker took from Debian's packages,\n"
                    f"built from the source packages {built_from}\n"
                    "(Built-Using). Their paragraphs name the files of those packages whose\n"
                    "code the program carries, and the files of their sources under terms\n"
                    "of their own; the program is under the terms of all of them, which\n"
                    "the License field above gives, as does the paragraph of usr/bin/xyz."
                    + ("\n" + "\n".join(offer) if offer else "")))]
    out.append(paragraph(("Files", "*"), ("Copyright", own_copyright), ("License", "Expat")))
    out.append(paragraph(("Files", "usr/bin/xyz"), ("Copyright", "\n".join(dict.fromkeys(holders))),
                         ("License", whole),
                         ("Comment", "The program: xyz's own code, and that of the components below.")))

    for component in components:
        out += component_paragraphs(component, licence_of)
    out += licence_paragraphs(names, exceptions, own_text, components, table)
    return "\n".join(out)


def component_paragraphs(component, licence_of):
    """A linked component's paragraphs: its package's files, under the
    component's terms, then the files of its source under terms of their
    own. `licence_of` writes an expression in the format's syntax."""
    package = component.package
    entry = component.entry
    out = []
    if not entry.source_tree:
        paths = [f.package.path_in_package(f.path).lstrip("/") if f.package else f.real_path
                 for f in component.files]
        comment = (f"{component.name}, from the Debian source package {package.source} "
                   f"{package.source_version}, in " + ", ".join(f"{p.name} {p.version}"
                                                           for p in component.packages)
                   if package else f"{component.name}, supplied by whoever built this program")
        base = entry.licence if package else entry.supplied_licence
        out.append(paragraph(("Files", " ".join(paths)), ("Copyright", "\n".join(entry.copyright)),
                             ("License", licence_of(base)), ("Comment", comment)))
    for terms in component.terms:
        out.append(paragraph(
            ("Files", " ".join(terms.files)),
            ("Copyright", "\n".join(terms.holders) or "none: the files are in the public domain"),
            ("License", licence_of(terms.licence, terms.wording)),
            ("Comment", f"Files of the source of {component.name}, linked as\n"
                        + "\n".join(terms.members))))
    return out


def licence_paragraphs(names, exceptions, own_text, components, table):
    """A stand-alone License paragraph for each licence and each licence
    with an exception that the paragraphs name, in full, or the pointer to
    /usr/share/common-licenses/ where Debian ships the text."""
    out = []
    for name, licence_id in names.items():
        if licence_id is None:
            text = "\n" + own_text
        elif name in COMMON_LICENCES:
            text = common_text(name)
        else:
            text = "\n" + text_for(licence_id, "", components, table).rstrip()
        out.append(paragraph(("License", name + text)))
    for combined, (name, exception, wording) in exceptions.items():
        text = text_for(exception, wording, components, table)
        body = common_text(name) if name in COMMON_LICENCES else ""
        out.append(paragraph(("License", f"{combined}{body}\n\n{text.rstrip()}")))
    return out


def text_for(licence_id, wording, components, table):
    """The checked text of an ID in the wording named, from the component
    whose package the notices read it from."""
    for component in components:
        for i in component.texts:
            entry = table.texts[i]
            if entry.id == licence_id and (not wording or not entry.wording or entry.wording == wording):
                return licences.checked_text(entry, component.text_file,
                                             component.package.root if component.package else "")
    raise LinkError(f"no text of {licence_id} for Debian's copyright file")
