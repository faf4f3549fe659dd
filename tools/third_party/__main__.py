# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Writes the third-party notices of a release build and its SBOM.

  notices: after the link, reads the link map, asks dpkg-query which Debian
           package each linked file came from, and writes THIRD-PARTY-NOTICES
           and the components that the SBOM describes (JSON).
  sbom:    after cpack, writes <package>.cdx.json beside each package.

Run as `python3 tools/third_party COMMAND ...`; --help lists the options.
"""

import argparse
import json
import pathlib
import sys

import components
import licences
import link_map
import notices
import sbom


def notices_command(args):
    table_path = pathlib.Path(args.table)
    table = licences.load(table_path)
    expressions = licences.Expressions(table)
    the_map = link_map.read(args.map)
    linked = components.inventory(the_map, table, table_path.parent, args.build_dir,
                                  args.own_dir, args.objdump)
    components.settle_licences(linked, table, table_path.parent, args.objdump, expressions)
    text = notices.write(linked, table, args)
    newline = "\r\n" if args.newline == "CRLF" else "\n"
    with open(args.notices, "w", encoding="utf-8", newline=newline) as file:
        file.write(text)
    facts = sbom.facts(linked, the_map, args)
    with open(args.components, "w", encoding="utf-8") as file:
        json.dump(facts, file, indent=1, sort_keys=True)
        file.write("\n")


def sbom_command(args):
    with open(args.components, encoding="utf-8") as file:
        facts = json.load(file)
    for package in args.package:
        document = sbom.document(facts, pathlib.Path(package), args)
        out = pathlib.Path(args.into) / (sbom.package_top(package) + ".cdx.json")
        out.write_text(json.dumps(document, indent=2, ensure_ascii=False) + "\n", encoding="utf-8")


def main(argv):
    parser = argparse.ArgumentParser(prog="third_party", description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    n = commands.add_parser("notices")
    n.add_argument("--map", required=True)
    n.add_argument("--build-dir", required=True)
    n.add_argument("--own-dir", action="append", default=[],
                   help="a folder of files that whoever builds supplies (XYZ_LIBC_DIR)")
    n.add_argument("--table", required=True)
    n.add_argument("--notices", required=True)
    n.add_argument("--components", required=True)
    n.add_argument("--newline", choices=["LF", "CRLF"], default="LF")
    n.add_argument("--version", required=True)
    n.add_argument("--platform", required=True)
    n.add_argument("--licence-file", required=True)
    n.add_argument("--relink-preset", default="")
    n.add_argument("--build-system", default="")
    n.add_argument("--objdump", default="objdump")
    n.add_argument("--linker", default="")
    s = commands.add_parser("sbom")
    s.add_argument("--components", required=True)
    s.add_argument("--package", action="append", required=True)
    s.add_argument("--into", required=True, help="the folder that the SBOMs go in")
    s.add_argument("--program", required=True, help="the program's path in the package")
    s.add_argument("--version", required=True)
    s.add_argument("--vendor", required=True)
    s.add_argument("--description", required=True)
    s.add_argument("--contact", default="")
    s.add_argument("--epoch", default="")
    s.add_argument("--objdump", default="objdump")
    args = parser.parse_args(argv)
    try:
        if args.command == "notices":
            notices_command(args)
        else:
            sbom_command(args)
    except (components.LinkError, licences.TableError, LookupError) as error:
        print(f"third_party {args.command}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
