#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Runs the notices generator on the link map of a program that calls
getopt, strtok_r and basename, whose files in mingw-w64 carry terms of
their own: the notices must give each its paragraph's licence and
copyright lines, with the texts. With the ISC text taken out of a copy of
the table, the same link must fail, naming the text it lacks."""

import argparse
import json
import pathlib
import re
import shutil
import subprocess
import sys

RULE = "-" * 70
# The source file, its licence and the first copyright line of its
# paragraph.
FILES = [("mingw-w64-crt/misc/getopt.c", "BSD-2-Clause AND ISC", "2000 The NetBSD Foundation, Inc."),
         ("mingw-w64-crt/stdio/strtok_r.c", "BSD-3-Clause",
          "1988, 1993 The Regents of the University of California"),
         ("mingw-w64-crt/misc/basename.c", "LicenseRef-Keith-Marshall", "Keith Marshall")]
TEXTS = [("BSD-2-Clause", "PROVIDED BY THE NETBSD FOUNDATION, INC. AND"),
         ("ISC", "with or without fee is hereby granted"),
         ("BSD-3-Clause", "PROVIDED BY THE REGENTS AND CONTRIBUTORS"),
         ("LicenseRef-Keith-Marshall", "You may redistribute and/or modify it")]


def notices(args, table, out):
    release = {"version": "0", "date": "2026-01-01", "vendor": "test", "description": "test",
               "contact": "", "platform": "test", "program": "probe.exe", "licence_file": "LICENSE",
               "newline": "LF", "relink_preset": "", "build_system": "", "linker": "",
               "objdump": args.objdump, "compiler": "", "architecture": "x86"}
    (out / "release.json").write_text(json.dumps(release))
    return subprocess.run(
        [sys.executable, "-B", "-m", "notices_sbom", "notices", "--release", str(out / "release.json"),
         "--map", args.map, "--build-dir", args.build_dir, "--table", str(table),
         "--notices", str(out / "notices"), "--components", str(out / "components.json")],
        cwd=args.source_dir / "tools", capture_output=True, text=True)


def main():
    parser = argparse.ArgumentParser()
    for option in ("map", "build-dir", "objdump", "source-dir", "work-dir"):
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
    for path, licence, copyright in FILES:
        block = re.search(r"    Files:     [^\n]*\n    Linked:    (?:[^\n]*\n)*?    Licence:   ([^\n]*)\n"
                          r"((?:    Copyright: [^\n]*\n)*)", text[text.find(path) - 100:] if path in text else "")
        if path not in text or not block or block[1] != licence or copyright not in block[2]:
            failures.append(f"the notices do not give {path} the licence {licence} and its copyright")
    for licence_id, phrase in TEXTS:
        if f"\n{RULE}\n{licence_id}: " not in text or phrase not in text:
            failures.append(f"no text of {licence_id} saying \"{phrase}\"")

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
    print(f"file-level notices: getopt.c, strtok_r.c and basename.c carry their own terms; "
          f"without ISC: {result.stderr.strip()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
