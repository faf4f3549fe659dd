# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Writes the third-party notices of a release build and its SBOM.

  notices: after the link, reads the link map, asks dpkg-query which Debian
           package each linked file came from, and writes THIRD-PARTY-NOTICES,
           the components that the SBOM describes (JSON) and, for a Debian
           package, its copyright file.
           It checks the statements of packaging/vulnerabilities.toml on
           the CVEs of the linked code against the link.
  sbom:    after cpack, writes <package>.cdx.json beside each package, and
           its VEX, <package>.vex.cdx.json.

Run as `python3 -m notices_sbom COMMAND ...` with tools/ on the module path
(PYTHONPATH); --help lists the options.
"""

import argparse
import json
import os
import pathlib
import sys

from . import components
from . import debian_copyright
from . import debian_facts
from . import licences
from . import link_map
from . import model
from . import notices
from . import release
from . import sbom
from . import table as tables
from . import vex
from . import UnknownText


def notices_command(args):
    settings = release.load(args.release)
    for root in args.sysroot:
        debian_facts.use_sysroot(root)
    table_path = pathlib.Path(args.table)
    table = tables.load(table_path)
    expressions = licences.Expressions(table)
    the_map = link_map.read(args.map)
    linked = components.inventory(the_map, table, table_path.parent, args.build_dir,
                                  args.own_dir, settings.objdump)
    components.settle_licences(linked, table, table_path.parent, settings.objdump, expressions)
    if args.c_library_source:
        # The .dsc first: it names the others.
        files = sorted(pathlib.Path(args.c_library_source).iterdir(),
                       key=lambda p: (not p.name.endswith(".dsc"), p.name))
        for component in linked:
            if component.entry.c_library:
                component.source_files = [str(f) for f in files]
    text = notices.write(linked, table, settings)
    newline = "\r\n" if settings.newline == "CRLF" else "\n"
    with open(args.notices, "w", encoding="utf-8", newline=newline) as file:
        file.write(text)
    if args.debian_copyright:
        text = debian_copyright.write(linked, table, settings, args.licence)
        pathlib.Path(args.debian_copyright).parent.mkdir(parents=True, exist_ok=True)
        with open(args.debian_copyright, "w", encoding="utf-8", newline="\n") as file:
            file.write(text)
    facts = sbom.facts(linked, the_map, settings, expressions, vex.load(args.vulnerabilities), args.program)
    with open(args.components, "w", encoding="utf-8") as file:
        json.dump(model.to_json(facts), file, indent=1, sort_keys=True)
        file.write("\n")


def sbom_command(args):
    settings = release.load(args.release)
    with open(args.components, encoding="utf-8") as file:
        facts = model.load(json.load(file), args.components)
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    for package in args.package:
        files = sbom.package_files(package)
        document = sbom.document(facts, pathlib.Path(package), files, settings, epoch)
        statements = sbom.vex_document(facts, document, pathlib.Path(package), files, settings)
        for suffix, bom in ((".cdx.json", document), (".vex.cdx.json", statements)):
            out = pathlib.Path(args.into) / (sbom.package_top(package) + suffix)
            out.write_text(json.dumps(bom, indent=2, ensure_ascii=False) + "\n", encoding="utf-8")


def main(argv):
    parser = argparse.ArgumentParser(prog="notices_sbom", description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    n = commands.add_parser("notices")
    n.add_argument("--release", required=True, help="the release's facts (release.json)")
    n.add_argument("--map", required=True)
    n.add_argument("--program", required=True, help="the linked program, as the map gives it")
    n.add_argument("--build-dir", required=True)
    n.add_argument("--own-dir", action="append", default=[],
                   help="a folder of files that whoever builds supplies (XYZ_LIBC_DIR)")
    n.add_argument("--sysroot", action="append", default=[],
                   help="a sysroot of Debian packages that debian_sysroot unpacked")
    n.add_argument("--c-library-source",
                   help="a folder of the C library's complete source, which ships with the program")
    n.add_argument("--table", required=True)
    n.add_argument("--vulnerabilities", required=True,
                   help="the statements on the CVEs of the linked code (packaging/vulnerabilities.toml)")
    n.add_argument("--notices", required=True)
    n.add_argument("--components", required=True)
    n.add_argument("--debian-copyright", help="where to write the Debian package's copyright file")
    n.add_argument("--licence", help="xyz's own LICENSE, for the Debian copyright file")
    s = commands.add_parser("sbom")
    s.add_argument("--release", required=True, help="the release's facts (release.json)")
    s.add_argument("--components", required=True)
    s.add_argument("--package", action="append", required=True)
    s.add_argument("--into", required=True, help="the folder that the SBOMs go in")
    args = parser.parse_args(argv)
    try:
        if args.command == "notices":
            notices_command(args)
        else:
            sbom_command(args)
    except (components.LinkError, licences.TableError, LookupError, UnknownText, vex.VexError) as error:
        print(f"notices_sbom {args.command}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
