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
import shutil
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
    """The files of the build machine that a build ran or read: its
    compilers and their own programs, binutils, CMake, Ninja, Python and its
    modules, and every file of its link map that the machine's packages
    own; each by its path and by the file it leads to."""
    facts = json.loads((build / "release.json").read_text())
    # The compiler as CMake found it, whether a preset or a toolchain file
    # named it.
    [compiler_facts] = build.glob("CMakeFiles/*/CMakeCXXCompiler.cmake")
    compiler = re.search(r'set\(CMAKE_CXX_COMPILER "([^"]+)"\)', compiler_facts.read_text())[1]
    files = [compiler, facts["linker"], facts["objdump"], cache_entry(build, "CMAKE_COMMAND"),
             cache_entry(build, "CMAKE_MAKE_PROGRAM"), cache_entry(build, "Python3_EXECUTABLE"),
             cache_entry(build, "CMAKE_STRIP"), cache_entry(build, "CMAKE_CPACK_COMMAND")]
    for program in ("cc1plus", "collect2", "lto-wrapper", "as", "ld"):
        files.append(subprocess.run([compiler, f"-print-prog-name={program}"], capture_output=True,
                                    text=True).stdout.strip())
    python = cache_entry(build, "Python3_EXECUTABLE")
    for module in MODULES:
        files.append(subprocess.run([python, "-c", f"import {module}; print({module}.__file__)"],
                                    capture_output=True, text=True).stdout.strip())
    for line in (build / "xyz.map").read_text(errors="replace").splitlines():
        if line.startswith("LOAD /"):
            files.append(line[5:])
    files = [shutil.which(f) or f for f in files if f]
    return [f for f in dict.fromkeys(files + [os.path.realpath(f) for f in files]) if os.path.exists(f)]


# Programs that the release command runs besides each build's own: git for
# the source archive, dpkg-deb and gzip for the Debian packages, tar for
# the checks.
COMMANDS = ("git", "dpkg-deb", "gzip", "tar", "cmake", "ctest", "cpack")


def packages_used(builds):
    """The packages that own a file that a build ran or read."""
    files = [f for build in builds for f in tools_of(pathlib.Path(build))]
    files += [shutil.which(c) for c in COMMANDS if shutil.which(c)]
    files += [os.path.realpath(f) for f in files]
    # A file that two packages ship (a diverted one) names both.
    return list(dict.fromkeys(p for f in dict.fromkeys(files) for p in debian_facts.owners(f)))


def installed_packages(status):
    """{name: [paragraph, ...]} of the installed packages of dpkg's status
    file, and {virtual name: [provider, ...]}."""
    installed, provided = {}, {}
    with open(status, encoding="utf-8") as file:
        for paragraph in deb822.Packages.iter_paragraphs(file, use_apt_pkg=False):
            if not paragraph.get("Status", "").endswith("ok installed"):
                continue
            installed.setdefault(paragraph["Package"], []).append(paragraph)
            for alternatives in paragraph.relations["provides"]:
                for provide in alternatives:
                    provided.setdefault(provide["name"], []).append(paragraph["Package"])
    return installed, provided


def dependency_closure(seeds, status="/var/lib/dpkg/status", native=None):
    """Installed-Build-Depends as dpkg-genbuildinfo computes it: the
    essential packages, build-essential, the seeds, and all their
    dependencies (Depends and Pre-Depends, every alternative, every
    provider of a virtual package), each with its exact version; a package
    of a foreign architecture that a dependency names with it, qualified."""
    native = native or subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                                      text=True).stdout.strip()
    installed, provided = installed_packages(status)
    essential = [name for name, ps in installed.items() if any(p.get("Essential") == "yes" for p in ps)]
    queue = essential + ["build-essential:native"] + list(seeds)
    seen, found = set(), {}
    while queue:
        wanted = queue.pop(0)
        if wanted in seen:
            continue
        seen.add(wanted)
        name, _, arch = wanted.partition(":")
        arch = "" if arch in ("", "any", "all", "native") else arch
        candidates = [p for p in installed.get(name, []) if not arch or p["Architecture"] == arch]
        if not candidates:
            queue += provided.get(name, [])
            continue
        package = candidates[0]
        found[f"{name}:{arch}" if arch else name] = package["Version"]
        for field in ("pre-depends", "depends"):
            for alternatives in package.relations[field]:
                for relation in alternatives:
                    qualifier = relation.get("archqual")
                    if not qualifier and arch and any(p["Architecture"] == arch
                                                      for p in installed.get(relation["name"], [])):
                        qualifier = arch
                    queue.append(relation["name"] + (f":{qualifier}" if qualifier else ""))
    return dict(sorted(found.items()))


def write_command(args):
    folder = pathlib.Path(args.set)
    files = sorted(p for p in folder.iterdir()
                   if p.is_file() and p.name != "SHA256SUMS" and not p.name.endswith(".buildinfo"))
    lock = tomllib.loads(pathlib.Path(args.lock).read_text())
    facts = json.loads((pathlib.Path(args.build[0]) / "release.json").read_text())
    version = f"{facts['version']}-1"
    architectures = sorted({m[1] for p in files if (m := re.fullmatch(r"xyz_[^_]+_([a-z0-9]+)\.deb", p.name))})
    build_architecture = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                                        text=True).stdout.strip()
    record = deb822.Deb822()
    record["Format"] = "1.0"
    # The source is xyz's own, of the upstream version; the Debian packages
    # are its binaries, of revision 1.
    record["Source"] = f"xyz ({facts['version']})"
    record["Binary"] = "xyz"
    record["Architecture"] = " ".join(architectures)
    record["Version"] = version
    for field, algorithm in (("Checksums-Md5", hashlib.md5), ("Checksums-Sha1", hashlib.sha1),
                             ("Checksums-Sha256", hashlib.sha256)):
        record[field] = "".join(f"\n {algorithm(p.read_bytes()).hexdigest()} {p.stat().st_size} {p.name}"
                                for p in files)
    record["Build-Origin"] = "Debian"
    record["Build-Architecture"] = build_architecture
    record["Installed-Build-Depends"] = ",".join(
        f"\n {name} (= {v})" for name, v in dependency_closure(packages_used(args.build)).items())
    # The time that the packages carry, as their SBOMs give it, and the
    # release command's settings that change a byte of the set.
    sbom = next(p for p in sorted(folder.glob("*.cdx.json")) if not p.name.endswith(".vex.cdx.json"))
    stamp = json.loads(sbom.read_text())["metadata"]["timestamp"]
    epoch = int(datetime.datetime.fromisoformat(stamp.replace("Z", "+00:00")).timestamp())
    settings = {"SOURCE_DATE_EPOCH": str(epoch)}
    for name in SETTINGS:
        settings[name] = cache_entry(pathlib.Path(args.build[0]), name)
    record["Environment"] = "".join(f'\n {name}="{quoted(value)}"' for name, value in settings.items())
    record["X-Source-Commit"] = args.commit
    if args.tree:
        record["X-Source-Tree"] = args.tree
    record["X-Locked-Packages"] = ",".join(
        f"\n {p['name']}:{p['architecture']} (= {p['version']}) sha256={p['sha256']}"
        for p in lock.get("package", []))
    out = folder / f"xyz_{version}_{build_architecture}.buildinfo"
    out.write_text(record.dump())
    print(out)


# The CMake settings of a release build that change a byte of what ships:
# the release command's CONTACT and BASE_URL.
SETTINGS = ("XYZ_SBOM_CONTACT", "XYZ_RELEASE_BASE_URL")


def quoted(value):
    return value.replace("\\", "\\\\").replace('"', '\\"')


def installed_version(entry, native):
    """The installed version of a package as the record names it: "name"
    for this machine's architecture (or all), "name:arch" for another's;
    "" where none is installed. A package installed for two architectures
    is two packages here, as in the record."""
    name, _, architecture = entry.partition(":")
    wanted = (architecture,) if architecture else (native, "all")
    listed = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Abbrev}\t${Architecture}\t${Version}\n", name],
                            capture_output=True, text=True).stdout
    for line in listed.splitlines():
        status, arch, version = line.split("\t")
        if status.startswith("ii") and arch in wanted:
            return version
    return ""


def compare_command(args):
    """Every package of the record installed here at its version, and every
    setting given the record's value; exit 1 on any difference."""
    record = deb822.Deb822(pathlib.Path(args.record).read_text())
    native = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                            text=True).stdout.strip()
    differ = []
    entries = [e.strip() for e in re.split(r",\s*", record.get("Installed-Build-Depends", "").strip()) if e.strip()]
    if not entries:
        differ.append("the record lists no Installed-Build-Depends")
    for entry in entries:
        found = re.fullmatch(r"(\S+) \(= (\S+)\)", entry)
        if not found:
            differ.append(f"not a package and its version: {entry!r}")
            continue
        name, wanted = found.groups()
        have = installed_version(name, native) or "not installed"
        if have != wanted:
            differ.append(f"{name}: {have} here, {wanted} in the record")
    recorded = dict(re.findall(r'^\s*([A-Z_]+)="((?:[^"\\]|\\.)*)"$', record.get("Environment", ""), re.M))
    for setting in args.setting or []:
        name, _, value = setting.partition("=")
        if recorded.get(name) != quoted(value):
            differ.append(f"{name}: {value!r} here, {recorded.get(name)!r} in the record")
    if differ:
        print("This machine differs from the build record, so the rebuild may give other bytes:\n  "
              + "\n  ".join(differ))
        return 1
    print(f"Every package of {args.record} is installed here at the recorded version"
          + (", and every setting given is the record's." if args.setting else "."))
    return 0


def main(argv):
    parser = argparse.ArgumentParser(prog="build_record", description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    w = commands.add_parser("write")
    w.add_argument("--set", required=True, help="the release set's folder")
    w.add_argument("--build", action="append", required=True, help="a build folder of the set")
    w.add_argument("--lock", required=True)
    w.add_argument("--commit", required=True)
    w.add_argument("--tree", help="the commit's git tree, which the source archive holds")
    c = commands.add_parser("compare")
    c.add_argument("record")
    c.add_argument("--setting", action="append", help="NAME=VALUE, a setting of the rebuild, which must "
                                                      "be the record's")
    args = parser.parse_args(argv)
    if args.command == "write":
        write_command(args)
        return 0
    return compare_command(args)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
