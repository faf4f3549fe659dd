#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Runs the notices generator on the link map of a program that calls
getopt, strtok_r, basename and both of the runtime's strtof, whose files in
mingw-w64 carry terms of their own: the notices must give each member its
paragraph's licence and copyright lines, as Debian's copyright file has
them, and each licence's text under its own heading. With the ISC text
taken out of a copy of the table, the same link must fail, naming the text
it lacks."""

import argparse
import json
import pathlib
import re
import shutil
import subprocess
import sys

# tests/ on PYTHONPATH, as CTest runs it.
from release import wordings

# The end of a linked member's label, the licences of the paragraphs that
# Debian's copyright file gives its source, and a copyright line of one.
# The two strtof.o are told apart by their sources: the runtime's own, and
# gdtoa's __mingw_strtof.
MEMBERS = [("-getopt.o)", {"BSD-2-Clause", "ISC"}, "2000 The NetBSD Foundation, Inc."),
           ("-strtok_r.o)", {"BSD-3-Clause"}, "1988, 1993 The Regents of the University of California"),
           ("-basename.o)", {"LicenseRef-Keith-Marshall"}, "Keith Marshall"),
           ("-strtof.o: mingw-w64-crt/stdio/strtof.c)", {"LicenseRef-public-domain"}, None),
           ("-strtof.o: mingw-w64-crt/gdtoa/strtof.c)", {"LicenseRef-Lucent-gdtoa"},
            "1997-2001 Lucent Technologies")]
TERMS = re.compile(r"    Files:     [^\n]*\n    Linked:    ((?:[^\n]*\n)*?)    Licence:   ([^\n]*)\n"
                   r"((?:    Copyright: [^\n]*\n)*)")


def notices(args, table, out):
    release = {"version": "0", "date": "2026-01-01", "vendor": "test", "description": "test",
               "contact": "", "platform": "test", "program": "probe.exe", "licence_file": "LICENSE",
               "newline": "LF", "relink_preset": "", "build_system": "", "linker": "",
               "objdump": args.objdump, "compiler": "", "architecture": "x86", "base_url": "",
               "start_files": "", "python": sys.executable}
    (out / "release.json").write_text(json.dumps(release))
    return subprocess.run(
        [sys.executable, "-B", "-m", "notices_sbom", "notices", "--release", str(out / "release.json"),
         "--map", args.map, "--program", args.program, "--build-dir", args.build_dir, "--table", str(table),
         "--vulnerabilities", str(args.source_dir / "packaging" / "vulnerabilities.toml"),
         "--notices", str(out / "notices"), "--components", str(out / "components.json")],
        cwd=args.source_dir / "tools", capture_output=True, text=True)


def main():
    parser = argparse.ArgumentParser()
    for option in ("map", "program", "build-dir", "objdump", "source-dir", "work-dir"):
        parser.add_argument(f"--{option}", required=True, type=str)
    args = parser.parse_args()
    args.source_dir = pathlib.Path(args.source_dir)
    work = pathlib.Path(args.work_dir)
    work.mkdir(parents=True, exist_ok=True)
    failures = []
    table = args.source_dir / "packaging" / "third-party.toml"
    result = notices(args, table, work)
    if result.returncode != 0:
        print(f"the generator failed on {args.map}: {result.stderr}", file=sys.stderr)
        return 1
    text = (work / "notices").read_text()
    for label, licences, copyright in MEMBERS:
        # Every paragraph that lists the member, and what they give it.
        blocks = [b for b in TERMS.finditer(text) if any(line.strip().endswith(label)
                                                         for line in b[1].splitlines())]
        given = {i for b in blocks for i in b[2].split(" AND ")}
        lines = "".join(b[3] for b in blocks)
        if given != licences or (copyright and f"Copyright: {copyright}\n" not in lines):
            failures.append(f"the notices give the member ...{label} {sorted(given) or 'no terms'}, "
                            f"not {sorted(licences)}" + (f" with {copyright}" if copyright else ""))
    failures += wordings.faults(text)

    # The same link with a table that has no ISC text.
    without = re.sub(r'\[\[text\]\]\nid = "ISC"\n(?:[^\n]+\n)*', "", table.read_text())
    if without == table.read_text():
        failures.append("the table has no ISC text to take out")
    (work / "without-isc.toml").write_text(without)
    shutil.copytree(table.parent / "source-trees", work / "source-trees", dirs_exist_ok=True)
    result = notices(args, work / "without-isc.toml", work)
    if result.returncode == 0:
        failures.append("the link was accepted without a text for ISC")
    elif "gives a licence as ISC, for which the table has no [[text]]" not in result.stderr:
        failures.append(f"the failure without ISC does not say so: {result.stderr}")
    if failures:
        print("file-level notices:\n  " + "\n  ".join(failures), file=sys.stderr)
        return 1
    print(f"file-level notices: getopt.c, strtok_r.c, basename.c and both strtof.c carry their own terms; "
          f"without ISC: {result.stderr.strip()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
