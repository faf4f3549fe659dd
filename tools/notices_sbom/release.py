# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""What the notices and the SBOM say of the release itself, as the build
writes it once into release.json: the version, who makes it, the platform
and the tools that the build used."""

import dataclasses
import json


@dataclasses.dataclass(frozen=True)
class Release:
    version: str
    date: str
    vendor: str
    description: str
    contact: str        # the SBOMs' creator contact: an email address, a URL or ""
    platform: str       # as the notices name it: "Linux on x86_64 (bin/xyz)"
    program: str        # the program's path in the package
    licence_file: str   # xyz's own licence, beside the notices
    newline: str        # of the notices: "LF" or "CRLF"
    relink_preset: str  # the preset the notices name in how to relink, or ""
    build_system: str   # "Debian 12"
    linker: str
    objdump: str
    compiler: str       # the C++ compiler, whose Debian package the SBOM names
    architecture: str   # the target's, as the programs' purls qualify them
    base_url: str       # where the release's files are published, or "": beside the SBOM
    start_files: str    # the C library's, that a relink takes with it: "rcrt1.o, crti.o, crtn.o"
    python: str         # the Python, with Debian's modules, that the release tools run on


def load(path):
    with open(path, encoding="utf-8") as file:
        fields = json.load(file)
    names = {f.name for f in dataclasses.fields(Release)}
    if set(fields) != names:
        raise LookupError(f"{path}: the fields {sorted(names ^ set(fields))} are missing or unknown")
    return Release(**fields)
