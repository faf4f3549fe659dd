#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Runs the notices step of the build on the link map of a program that
calls glob, linked as the release program is: its claim that no program
carries the code of CVE-2026-126765 must fail the step, naming the CVE and
the member that the map shows linked."""

import argparse
import json
import pathlib
import subprocess
import sys

EXPECTED = ["CVE-2026-126765", "code_not_present", "libc.a(glob.o)", "glob defined in libc.a"]


def main():
    parser = argparse.ArgumentParser()
    for option in ("map", "release", "sysroot", "build-dir", "source-dir", "work-dir", "python"):
        parser.add_argument(f"--{option}", required=True)
    args = parser.parse_args()
    source = pathlib.Path(args.source_dir)
    work = pathlib.Path(args.work_dir)
    work.mkdir(parents=True, exist_ok=True)
    release = json.loads(pathlib.Path(args.release).read_text())
    release["program"] = "bin/glob_probe"
    (work / "release.json").write_text(json.dumps(release))
    result = subprocess.run(
        [args.python, "-B", "-m", "notices_sbom", "notices", "--release", str(work / "release.json"),
         "--map", args.map, "--build-dir", args.build_dir, "--sysroot", args.sysroot,
         "--table", str(source / "packaging" / "third-party.toml"),
         "--vulnerabilities", str(source / "packaging" / "vulnerabilities.toml"),
         "--notices", str(work / "notices"), "--components", str(work / "components.json")],
        cwd=source / "tools", capture_output=True, text=True)
    missing = [text for text in EXPECTED if text not in result.stderr]
    if result.returncode != 1 or missing or "Traceback" in result.stderr:
        print(f"the notices step on {args.map} exited {result.returncode}, and its message lacks "
              f"{missing}:\n{result.stderr}{result.stdout}", file=sys.stderr)
        return 1
    print(f"the link of glob refutes the claim: {result.stderr.strip()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
