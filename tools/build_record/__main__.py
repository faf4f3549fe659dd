# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Writes and compares the build record of a release set (see the
package's docstring)."""

import argparse
import datetime
import email.utils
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
    modules, every file of its link map that the machine's packages own,
    and the signing tools where it signed its program; each by its path and
    by the file it leads to."""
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
    # The tools that signed the program, where the build signed it: their
    # versions make the signed bytes.
    if cache_entry(build, "XYZ_AUTHENTICODE_KEY"):
        files += [cache_entry(build, "XYZ_OSSLSIGNCODE"), cache_entry(build, "XYZ_OPENSSL")]
    files = [shutil.which(f) or f for f in files if f]
    return [f for f in dict.fromkeys(files + [os.path.realpath(f) for f in files]) if os.path.exists(f)]


# Programs that the release command runs besides each build's own: git for
# the source archive, dpkg-deb and gzip for the Debian packages,
# apt-ftparchive for their apt repository, tar for the checks.
COMMANDS = ("git", "dpkg-deb", "gzip", "apt-ftparchive", "tar", "cmake", "ctest", "cpack")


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
    """One record for each Debian architecture of the set, as
    dpkg-genbuildinfo would write it for a build of that host on this
    machine (see the package's docstring)."""
    folder = pathlib.Path(args.set)
    lock = tomllib.loads(pathlib.Path(args.lock).read_text())
    table = json.loads(pathlib.Path(args.lock).with_name("platforms.json").read_text())["platforms"]
    builds = {cache_entry(pathlib.Path(b), "XYZ_PLATFORM"): pathlib.Path(b) for b in args.build}
    facts = json.loads((pathlib.Path(args.build[0]) / "release.json").read_text())
    native = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                            text=True).stdout.strip()
    hosts = records_of(sorted(p for p in folder.iterdir() if p.is_file()), table, facts["version"], native,
                       {pathlib.PurePosixPath(s["path"]).name for s in lock.get("source", [])})
    for architecture, files in hosts.items():
        rows = [r for r in table if r["debian_architecture"] == architecture
                or (architecture == native and not r["debian_architecture"])]
        made = [builds[r["name"]] for r in rows if r["name"] in builds]
        out = folder / f"xyz_{facts['version']}-1_{architecture}.buildinfo"
        out.write_text(record(args, lock, facts, architecture, native, files, made).dump())
        print(out)


def records_of(files, table, version, native, copied):
    """{Debian architecture: the set's files of its record}: each
    architecture's packages with their checksum files, SBOMs and VEXes;
    in this machine's record also the files of no Debian architecture (the
    Windows package, the source archive), which this machine made. Not in
    any: SHA256SUMS and the records, which list the others, and the files
    `copied` from the archive as the lock pins them (the C library's
    source), which no build made."""
    hosts = {r["debian_architecture"]: [] for r in table if r["debian_architecture"]}
    if native not in hosts:
        raise SystemExit(f"build_record: no release platform is for this machine's architecture, {native}, "
                         f"whose record would hold the files of no Debian architecture")
    for path in files:
        if path.name == "SHA256SUMS" or path.name.endswith(".buildinfo") or path.name in copied:
            continue
        owner = [r["debian_architecture"] for r in table if r["debian_architecture"] and path.name.startswith(
            (f"xyz_{version}-1_{r['debian_architecture']}.", f"xyz-{version}-{r['name']}."))]
        hosts[owner[0] if owner else native].append(path)
    return hosts


def build_tainted_by(architecture, native, builds):
    """The reasons that dpkg gives for a build on this machine being
    tainted: its own vendor hook's (merged /usr, files in /usr/local), and
    for another host, whether this machine runs its programs."""
    reasons = subprocess.run(["perl", "-MDpkg::Vendor=run_vendor_hook", "-e",
                              'print join("\\n", run_vendor_hook("build-tainted-by"))'],
                             check=True, capture_output=True, text=True).stdout.split()
    if architecture != native:
        for build in builds:
            try:
                subprocess.run([str(build / "xyz")], stdin=subprocess.DEVNULL, capture_output=True, timeout=10)
                reasons.append("can-execute-cross-built-programs")
                break
            except OSError:
                pass
    return sorted(set(reasons))


def record(args, lock, facts, architecture, native, files, builds):
    record = deb822.Deb822()
    record["Format"] = "1.0"
    # The source is xyz's own; the Debian packages are its binaries, of
    # revision 1, as their source:Version says.
    record["Source"] = "xyz"
    record["Binary"] = "xyz"
    record["Architecture"] = architecture
    record["Version"] = f"{facts['version']}-1"
    for field, algorithm in (("Checksums-Md5", hashlib.md5), ("Checksums-Sha1", hashlib.sha1),
                             ("Checksums-Sha256", hashlib.sha256)):
        record[field] = "".join(f"\n {algorithm(p.read_bytes()).hexdigest()} {p.stat().st_size} {p.name}"
                                for p in files)
    record["Build-Origin"] = "Debian"
    record["Build-Architecture"] = native
    # The time that the packages carry, as their SBOMs give it.
    sbom = next(p for p in files if p.name.endswith(".cdx.json") and not p.name.endswith(".vex.cdx.json"))
    stamp = json.loads(sbom.read_text())["metadata"]["timestamp"]
    epoch = int(datetime.datetime.fromisoformat(stamp.replace("Z", "+00:00")).timestamp())
    record["Build-Date"] = email.utils.format_datetime(datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc))
    tainted = build_tainted_by(architecture, native, builds)
    if tainted:
        record["Build-Tainted-By"] = "".join(f"\n {reason}" for reason in tainted)
    record["Installed-Build-Depends"] = ",".join(
        f"\n {name} (= {v})" for name, v in dependency_closure(packages_used(builds)).items())
    # The one variable of the environment that changes a byte of the set.
    record["Environment"] = f'\n SOURCE_DATE_EPOCH="{epoch}"'
    # The release command's settings that change a byte of the set: CMake
    # settings, not variables of the environment.
    record["X-Build-Settings"] = "".join(f'\n {name}="{quoted(cache_entry(builds[0], name))}"'
                                         for name in SETTINGS)
    record["X-Source-Commit"] = args.commit
    if args.tree:
        record["X-Source-Tree"] = args.tree
    record["X-Locked-Packages"] = ",".join(
        f"\n {p['name']}:{p['architecture']} (= {p['version']}) sha256={p['sha256']}"
        for p in lock.get("package", []) if p["architecture"] == architecture)
    return record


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
    recorded = dict(re.findall(r'^\s*([A-Z_]+)="((?:[^"\\]|\\.)*)"$', record.get("X-Build-Settings", ""), re.M))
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
