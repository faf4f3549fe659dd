# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Writes and compares the build record of a release set (see the
package's docstring)."""

import argparse
import datetime
import hashlib
import json
import os
import pathlib
import re
import subprocess
import sys
import tomllib

from debian import deb822

from notices_sbom import debian_facts

# Python modules that the notices and the SBOM are written with.
MODULES = ("debian", "license_expression", "jsonschema", "pytest")


def cache_entry(build, name):
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(f"{name}:"):
            return line.split("=", 1)[1]
    return ""


def tools_of(build):
    """The files of the build machine that a build ran or linked: its
    compilers and their own programs, linker, CMake, Ninja, Python and its
    modules, and every file of its link map that the machine's packages
    own."""
    facts = json.loads((build / "release.json").read_text())
    # The compiler as CMake found it, whether a preset or a toolchain file
    # named it.
    [compiler_facts] = build.glob("CMakeFiles/*/CMakeCXXCompiler.cmake")
    compiler = re.search(r'set\(CMAKE_CXX_COMPILER "([^"]+)"\)', compiler_facts.read_text())[1]
    files = [compiler, facts["linker"], facts["objdump"], cache_entry(build, "CMAKE_COMMAND"),
             cache_entry(build, "CMAKE_MAKE_PROGRAM"), cache_entry(build, "Python3_EXECUTABLE")]
    for program in ("cc1plus", "collect2", "lto-wrapper", "as"):
        files.append(subprocess.run([compiler, f"-print-prog-name={program}"], capture_output=True,
                                    text=True).stdout.strip())
    python = cache_entry(build, "Python3_EXECUTABLE")
    for module in MODULES:
        files.append(subprocess.run([python, "-c", f"import {module}; print({module}.__file__)"],
                                    capture_output=True, text=True).stdout.strip())
    for line in (build / "xyz.map").read_text(errors="replace").splitlines():
        if line.startswith("LOAD /"):
            files.append(line[5:])
    return [f for f in files if f and os.path.exists(f)]


def installed(builds):
    packages = {}
    for build in builds:
        for path in tools_of(pathlib.Path(build)):
            package = debian_facts.owner(path)
            if package:
                packages[package] = debian_facts.package(package).version
    return dict(sorted(packages.items()))


def write_command(args):
    folder = pathlib.Path(args.set)
    files = sorted(p for p in folder.iterdir()
                   if p.is_file() and p.name != "SHA256SUMS" and not p.name.endswith(".buildinfo"))
    lock = tomllib.loads(pathlib.Path(args.lock).read_text())
    facts = json.loads((pathlib.Path(args.build[0]) / "release.json").read_text())
    record = deb822.Deb822()
    record["Format"] = "1.0"
    record["Source"] = "xyz"
    record["Version"] = facts["version"]
    record["Source-Commit"] = args.commit
    record["Build-Origin"] = facts["build_system"]
    record["Build-Architecture"] = subprocess.run(["dpkg", "--print-architecture"], check=True,
                                                  capture_output=True, text=True).stdout.strip()
    record["Checksums-Sha256"] = "".join(
        f"\n {hashlib.sha256(p.read_bytes()).hexdigest()} {p.stat().st_size} {p.name}" for p in files)
    record["Installed-Build-Depends"] = ",".join(
        f"\n {name} (= {version})" for name, version in installed(args.build).items())
    record["Locked-Packages"] = ",".join(
        f"\n {p['name']}:{p['architecture']} (= {p['version']}) sha256={p['sha256']}"
        for p in lock.get("package", []))
    # The time that the packages carry, as their SBOMs give it.
    stamp = json.loads(next(folder.glob("*.cdx.json")).read_text())["metadata"]["timestamp"]
    epoch = int(datetime.datetime.fromisoformat(stamp.replace("Z", "+00:00")).timestamp())
    record["Environment"] = f'\n SOURCE_DATE_EPOCH="{epoch}"'
    out = folder / f"xyz_{facts['version']}.buildinfo"
    out.write_text(record.dump())
    print(out)


def compare_command(args):
    record = deb822.Deb822(pathlib.Path(args.record).read_text())
    differ = []
    for entry in re.split(r",\s*", record.get("Installed-Build-Depends", "").strip()):
        found = re.fullmatch(r"(\S+) \(= (\S+)\)", entry.strip())
        if not found:
            continue
        name, wanted = found.groups()
        have = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", name], capture_output=True,
                              text=True).stdout or "not installed"
        if have != wanted:
            differ.append(f"{name}: {have} here, {wanted} in the record")
    if differ:
        print("This machine differs from the build record, so the rebuild may give other bytes:\n  "
              + "\n  ".join(differ))
        return 1
    print(f"Every package of {args.record} is installed here at the recorded version.")
    return 0


def main(argv):
    parser = argparse.ArgumentParser(prog="build_record", description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    w = commands.add_parser("write")
    w.add_argument("--set", required=True, help="the release set's folder")
    w.add_argument("--build", action="append", required=True, help="a build folder of the set")
    w.add_argument("--lock", required=True)
    w.add_argument("--commit", required=True)
    c = commands.add_parser("compare")
    c.add_argument("record")
    args = parser.parse_args(argv)
    if args.command == "write":
        write_command(args)
        return 0
    return compare_command(args)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
