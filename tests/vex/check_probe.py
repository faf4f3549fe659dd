#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Runs the notices step of the build on a probe program, linked as the
release program is, that has what a claim of the VEX table says the
program has not: the step must fail, with a message that says each of
`--expect` (the CVE, the claim and what refutes it). The table is the
project's, with the rows of `--claim` added where the probe brings its own.

  glob_probe  calls glob: glob_claim.toml's made-up CVE, code_not_present,
              the member glob.o linked and glob defined; and the same for
              open_claim.toml's, a CVE that no version mends yet
  vla_probe   has a dynamically-sized local, compiled for AArch64:
              CVE-2023-4039, and the instruction that moves the stack
              pointer by a register"""

import argparse
import json
import pathlib
import subprocess
import sys

def main():
    parser = argparse.ArgumentParser()
    for option in ("map", "program", "release", "sysroot", "build-dir", "source-dir", "work-dir", "python"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--expect", action="append", required=True)
    parser.add_argument("--claim", type=pathlib.Path)
    args = parser.parse_args()
    source = pathlib.Path(args.source_dir)
    work = pathlib.Path(args.work_dir)
    work.mkdir(parents=True, exist_ok=True)
    table = (source / "packaging" / "vulnerabilities.toml").read_text()
    if args.claim:
        table += "\n" + args.claim.read_text()
    (work / "vulnerabilities.toml").write_text(table)
    release = json.loads(pathlib.Path(args.release).read_text())
    release["program"] = f"bin/{pathlib.Path(args.program).name}"
    (work / "release.json").write_text(json.dumps(release))
    result = subprocess.run(
        [args.python, "-B", "-m", "notices_sbom", "notices", "--release", str(work / "release.json"),
         "--map", args.map, "--program", args.program, "--build-dir", args.build_dir, "--sysroot", args.sysroot,
         "--table", str(source / "packaging" / "third-party.toml"),
         "--vulnerabilities", str(work / "vulnerabilities.toml"),
         "--notices", str(work / "notices"), "--components", str(work / "components.json")],
        cwd=source / "tools", capture_output=True, text=True)
    missing = [text for text in args.expect if text not in result.stderr]
    if result.returncode != 1 or missing or "Traceback" in result.stderr:
        print(f"the notices step on {args.map} exited {result.returncode}, and its message lacks "
              f"{missing}:\n{result.stderr}{result.stdout}", file=sys.stderr)
        return 1
    print(f"the probe refutes the claim: {result.stderr.strip()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
