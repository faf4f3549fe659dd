# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The table of third-party components and licence texts
(packaging/third-party.toml), the texts themselves, each pinned by its
SHA-256, and the SPDX expressions that name them."""

import hashlib
import os.path
import re

import license_expression
from debian import copyright as dep5


from .table import TableError


def read_dep5(path):
    with open(path, encoding="utf-8") as file:
        return dep5.Copyright(file, strict=False)


def dep5_text(copyright_file, name):
    """The text of the licence that a machine-readable copyright file calls
    `name`: the first paragraph, a Files or a License one, that gives it."""
    for paragraph in read_dep5(copyright_file).all_paragraphs():
        licence = getattr(paragraph, "license", None)
        if licence and licence.synopsis == name and licence.text.strip():
            return licence.text
    raise TableError(f"{copyright_file} has no text for the licence {name}")


def passage(path, start, end):
    """The lines of `path` from the one that `start` matches up to the one
    before the line that `end` matches."""
    lines = open(path, encoding="utf-8").read().split("\n")
    for i, line in enumerate(lines):
        if re.search(start, line):
            for j in range(i + 1, len(lines)):
                if re.search(end, lines[j]):
                    return "\n".join(lines[i:j])
            break
    raise TableError(f"{path} has no passage from /{start}/ to /{end}/")


def text(entry, copyright_file, root=""):
    """A licence text of the table, as plain lines ending in a line feed, and
    the file it was read from, as the pins name it. "copyright" in `file` is
    the copyright file of the package that the component came from; a
    package unpacked under `root` names its files as it ships them."""
    if entry.text:
        return entry.text.lstrip("\n"), "table"
    # Debian's packages of one source share a copyright file through links:
    # the text is pinned for the file itself.
    read = os.path.realpath(copyright_file if entry.file == "copyright" else entry.file)
    path = read
    if entry.file == "copyright" and root:
        path = "/" + os.path.relpath(read, os.path.realpath(root))
    if entry.dep5:
        body = dep5_text(read, entry.dep5)
    elif entry.start:
        body = passage(read, entry.start, entry.to)
    else:
        body = open(read, encoding="utf-8").read()
    return body.rstrip("\n") + "\n", path


def checked_text(entry, copyright_file, root=""):
    """The text, if its SHA-256 is the one the table pins for that file: a
    text that has changed, or an entry that points at another passage,
    fails, naming the text."""
    body, path = text(entry, copyright_file, root)
    digest = hashlib.sha256(body.encode("utf-8")).hexdigest()
    pinned = entry.sha256.get(path)
    if pinned != digest:
        wording = f", the wording it calls {entry.dep5}" if entry.dep5 else ""
        raise TableError(f"the text of {entry.id} ({entry.name}{wording}) read from {path} has "
                         f"SHA-256 {digest}, but the table pins "
                         f"{pinned or 'none for that file'}: read the text, and mend the "
                         "entry or its sha256")
    return body


class Expressions:
    """SPDX expressions over SPDX's licence list and the table's own
    LicenseRef- texts."""

    def __init__(self, table):
        self.licensing = license_expression.get_spdx_licensing()
        self.refs = {t.id for t in table.texts if t.id.startswith("LicenseRef-")}

    def check(self, expression):
        try:
            parsed = self.licensing.parse(expression)
        except license_expression.ExpressionError as error:
            raise TableError(f"{expression}: {error}") from None
        if parsed is None:
            raise TableError("an empty licence expression")
        unknown = set(self.licensing.unknown_license_keys(parsed)) - self.refs
        if unknown:
            raise TableError(f"{expression}: not an SPDX ID and no text of the table: "
                             f"{', '.join(sorted(unknown))}")
        return expression

    def ids(self, expression):
        """The licence and exception IDs in an expression, in order."""
        self.check(expression)
        words = re.findall(r"[^\s()]+", expression)
        return [w for w in dict.fromkeys(words) if w not in ("AND", "OR", "WITH")]

    def conjunction(self, expressions):
        """All of `expressions` at once, each once, in their order; one that
        offers a choice keeps its parentheses."""
        terms = []
        for expression in expressions:
            term = f"({expression})" if " OR " in expression else expression
            for part in ([term] if term.startswith("(") else re.split(r" AND ", term)):
                if part not in terms:
                    terms.append(part)
        return self.check(" AND ".join(terms))
