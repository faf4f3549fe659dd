# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The facts of a link that the SBOM and the VEX are written from, taken
when the notices are written and kept in third_party_components.json until
cpack has made the packages: what each linked component and file is, who
pulled in whom, the tools, and the statements on the CVEs. The CycloneDX
documents are made from these by sbom.py and vex.py. Read back, a field
that is missing or unknown is an error."""

import dataclasses

from . import UnknownText


def json_name(field):
    return "bom-ref" if field == "bom_ref" else field


def to_json(record):
    """A record as its JSON object: each field by its name, the records
    in it likewise."""
    def value(v):
        if dataclasses.is_dataclass(v):
            return to_json(v)
        if isinstance(v, (list, tuple)):
            return [value(item) for item in v]
        return v
    return {json_name(f.name): value(getattr(record, f.name)) for f in dataclasses.fields(record)}


def from_json(kind, data, where):
    """The record of `kind` that the JSON object `data` holds, nested
    records by their field's type; `where` names it in an error."""
    names = {json_name(f.name): f for f in dataclasses.fields(kind)}
    if set(data) != set(names):
        raise UnknownText(f"{where}: fields {sorted(set(data) ^ set(names))} are missing or unknown")
    values = {}
    for key, field in names.items():
        nested = NESTED.get((kind, field.name))
        values[field.name] = ([from_json(nested, item, f"{where}: {key}") for item in data[key]]
                              if nested else data[key])
    return kind(**values)


@dataclasses.dataclass
class LinkedFile:
    """An archive or object file that the link took in."""
    bom_ref: str
    name: str
    purl: str  # of its Debian package, with the file's path; "" for one supplied by whoever built it
    version: str  # its Debian package's
    hashes: list
    archive: bool
    licence: str  # the terms of what the link took of it


@dataclasses.dataclass
class SourceFile:
    """A file of a component's complete source, published beside the package."""
    name: str
    hashes: list


@dataclasses.dataclass
class LinkedComponent:
    """A component whose files the link took in."""
    bom_ref: str
    name: str
    group: str
    version: str
    description: str
    cpe: str
    source: str  # its Debian source package, "" for one supplied by whoever built it
    source_version: str
    source_purl: str
    built_in: list  # [source, version] whose code it carries, or []
    packages: list  # "name version" of its Debian packages
    licence: str
    copyright: list
    declared: str
    manufacturer: str
    website: str
    source_files: list  # SourceFile
    files: list  # LinkedFile


@dataclasses.dataclass
class Facts:
    """The link as a whole."""
    components: list  # LinkedComponent
    edges: dict  # bom-ref, or "program": the bom-refs of the files it pulled in
    program_licence: str
    built_using: str  # Debian's Built-Using field
    tools: list  # {"name", "version", and "purl" where there is one}, the compiler first
    dpkg_query: str
    python: str
    vulnerabilities: list = dataclasses.field(default_factory=list)  # CycloneDX statements, checked
    quiet_sources: list = dataclasses.field(default_factory=list)  # [source, version]: no statement


NESTED = {(LinkedComponent, "source_files"): SourceFile, (LinkedComponent, "files"): LinkedFile,
          (Facts, "components"): LinkedComponent}


def load(data, where):
    return from_json(Facts, data, where)
