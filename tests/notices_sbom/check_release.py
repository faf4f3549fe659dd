#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Checks a release's SBOM and notices against sources other than the
generator: the components that each platform must have, written here; the
program's own symbols, which show that each component's code is in it;
dpkg-query for their versions; the linked files' and the package's bytes;
and, on Windows, the program's import table. The SBOM is read by field
name, never by position."""

import argparse
import hashlib
import json
import os.path
import re
import subprocess
import sys

# Per platform: (name, description) of each linked component, the Debian
# package that its files come from, the Debian source whose upstream
# version it is, a symbol that only its code defines, and archives of it
# that the link must use.
EXPECTED = {
    "x86_64": [
        ("glibc", "GNU C Library", "libc6-dev", "glibc", "__libc_start_main", ["libc.a"]),
        ("gcc", "GCC runtime libraries", "libstdc++-12-dev", "gcc-12", "_ZNSt8ios_base4InitC1Ev",
         ["libstdc++.a", "libgcc.a"]),
    ],
    "aarch64": [
        ("glibc", "GNU C Library", "libc6-dev-arm64-cross", "glibc", "__libc_start_main", ["libc.a"]),
        ("gcc", "GCC runtime libraries", "libstdc++-12-dev-arm64-cross", "gcc-12",
         "_ZNSt8ios_base4InitC1Ev", ["libstdc++.a", "libgcc.a"]),
    ],
    "windows": [
        ("gcc", "GCC runtime libraries", "g++-mingw-w64-i686-posix", "gcc-12",
         "__ZNSt8ios_base4InitC1Ev", ["libstdc++.a", "libgcc.a"]),
        ("mingw-w64", "winpthreads", "mingw-w64-i686-dev", "mingw-w64", "_pthread_mutex_lock",
         ["libpthread.a"]),
        ("mingw-w64", "mingw-w64 runtime", "mingw-w64-i686-dev", "mingw-w64", "___mingw_strtof",
         ["libmingwex.a", "libmsvcrt.a", "libkernel32.a"]),
    ],
}
CPE_PRODUCTS = {"glibc": "gnu:glibc", "gcc": "gnu:gcc"}

failures = []


def fail(message):
    failures.append(message)


def hashes_of(path):
    data = open(path, "rb").read()
    return {"SHA-256": hashlib.sha256(data).hexdigest(), "SHA-512": hashlib.sha512(data).hexdigest()}


def check_hashes(what, entry, path):
    given = {h["alg"]: h["content"] for h in entry.get("hashes", [])}
    if given != hashes_of(path):
        fail(f"{what}: the SBOM's hashes are not those of {path}")


def upstream_version(package, source):
    """The upstream version of `source` that a Debian package is built from,
    as dpkg-query says: its source's, or the one its Built-Using names."""
    fields = subprocess.run(["dpkg-query", "-W", "-f", "${source:Package}\n${source:Version}\n"
                             "${Built-Using}", package], check=True, capture_output=True,
                            text=True).stdout.split("\n")
    if fields[0] == source:
        version = fields[1]
    else:
        found = re.search(re.escape(source) + r" \(= ([^)]+)\)", fields[2])
        if not found:
            fail(f"{package}: neither built from {source} nor naming it in Built-Using")
            return None
        version = found[1]
    return version.split(":", 1)[-1].rsplit("-", 1)[0]


def defined_symbols(nm, program):
    listing = subprocess.run([nm, "--defined-only", program], check=True, capture_output=True,
                             text=True).stdout
    return {line.split()[-1] for line in listing.splitlines() if line.strip()}


def main():
    parser = argparse.ArgumentParser()
    for option in ("platform", "sbom", "package", "notices", "program", "unstripped", "nm",
                   "objdump", "version"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--contact", default="")
    args = parser.parse_args()
    bom = json.load(open(args.sbom, encoding="utf-8"))
    notices = open(args.notices, encoding="utf-8", newline="").read()
    if args.platform == "windows":
        if "\n" in notices.replace("\r\n", ""):
            fail("the Windows notices have a line that does not end in CR LF")
        notices = notices.replace("\r\n", "\n")

    if bom.get("specVersion") != "1.6" or bom.get("bomFormat") != "CycloneDX":
        fail(f"not a CycloneDX 1.6 document: {bom.get('bomFormat')} {bom.get('specVersion')}")
    package = bom["metadata"]["component"]
    check_hashes("the package", package, args.package)
    distribution = [r for r in package.get("externalReferences", []) if r["type"] == "distribution"]
    if len(distribution) != 1 or {h["alg"]: h["content"] for h in distribution[0].get("hashes", [])} \
            != hashes_of(args.package):
        fail("the package has no distribution reference with its SHA-256 and SHA-512")
    if package.get("version") != args.version or not package.get("purl", "").startswith(
            f"pkg:generic/xyz@{args.version}"):
        fail(f"the package's version or purl is not xyz {args.version}: {package.get('purl')}")
    if args.contact and args.contact not in json.dumps(bom["metadata"].get("manufacturer")):
        fail(f"the SBOM's creator does not give the contact {args.contact}")

    by_ref = {}
    def walk(components):
        for c in components:
            by_ref[c["bom-ref"]] = c
            walk(c.get("components", []))
    walk(bom["components"])
    top = bom["components"]
    programs = [c for c in top if c["type"] == "application"]
    if len(programs) != 1:
        fail(f"{len(programs)} applications in the SBOM, not the one program")
        return
    program = programs[0]
    check_hashes("the program", program, args.program)
    if not program.get("purl", "").startswith(f"pkg:generic/xyz@{args.version}"):
        fail(f"the program has no purl of xyz {args.version}")
    if [l.get("expression") for l in program.get("licenses", [])] != ["MIT"]:
        fail("the program's licence is not MIT")

    symbols = defined_symbols(args.nm, args.unstripped)
    libraries = [c for c in top if c["type"] == "library" and c.get("scope") != "required"]
    found = set()
    for name, description, debian_package, source, symbol, archives in EXPECTED[args.platform]:
        what = f"{description} ({name})"
        matches = [c for c in libraries if c["name"] == name and c.get("description") == description]
        if len(matches) != 1:
            fail(f"{what}: {len(matches)} components of that name in the SBOM, not one")
            continue
        component = matches[0]
        found.add(component["bom-ref"])
        if symbol not in symbols:
            fail(f"{what}: the program does not define {symbol}, so this test's list is wrong")
        version = upstream_version(debian_package, source)
        if component.get("version") != version:
            fail(f"{what}: version {component.get('version')}, but dpkg-query says {source} {version}")
        if name in CPE_PRODUCTS and component.get("cpe") != \
                f"cpe:2.3:a:{CPE_PRODUCTS[name]}:{version}:*:*:*:*:*:*:*":
            fail(f"{what}: CPE {component.get('cpe')}")
        if not component.get("purl", "").startswith("pkg:deb/debian/"):
            fail(f"{what}: no Debian purl: {component.get('purl')}")
        expression = component["licenses"][0]["expression"]
        if f"\n{description}\n" not in notices or f"  Licence:   {expression}\n" not in notices:
            fail(f"{what}: the notices have no section with the SBOM's licence {expression}")
        files = component.get("components", [])
        names = [f["name"] for f in files]
        for archive in archives:
            if archive not in names:
                fail(f"{what}: the SBOM does not list {archive} among its files: {names}")
        for file in files:
            path = "/" + file["purl"].split("#", 1)[1]
            if f"pkg:deb/debian/{debian_package}@" not in file["purl"] and name != "gcc":
                fail(f"{what}: {file['name']} is not from {debian_package}: {file['purl']}")
            check_hashes(f"{what}: {file['name']}", file, path)
            properties = {p["name"]: p["value"] for p in file.get("properties", [])}
            if properties.get("bsi:component:filename") != file["name"]:
                fail(f"{what}: {file['name']} has no bsi:component:filename")
    others = [c["name"] for c in libraries if c["bom-ref"] not in found]
    if others:
        fail(f"the SBOM lists components that this platform does not have: {others}")

    # Windows: every DLL the program imports, as not shipped; nothing else.
    dlls = set()
    if args.platform == "windows":
        headers = subprocess.run([args.objdump, "-p", args.program], check=True, capture_output=True,
                                 text=True).stdout
        dlls = set(re.findall(r"DLL Name: (\S+)", headers))
    listed = {c["name"] for c in top if c.get("scope") == "required"}
    if listed != dlls:
        fail(f"the system libraries in the SBOM are {sorted(listed)}, the imports {sorted(dlls)}")

    # Every component is in the dependency graph, and the program's
    # dependencies are complete.
    graph = {d["ref"]: d["dependsOn"] for d in bom.get("dependencies", [])}
    for ref in by_ref:
        if ref not in graph:
            fail(f"{ref} is not in the dependency graph")
    for ref, targets in graph.items():
        for target in targets:
            if target not in by_ref:
                fail(f"{ref} depends on {target}, which the SBOM does not list")
    if not graph.get(program["bom-ref"]):
        fail("the program depends on nothing")
    complete = [c for c in bom.get("compositions", []) if c.get("aggregate") == "complete"
                and program["bom-ref"] in c.get("dependencies", [])]
    if not complete:
        fail("no composition says that the program's dependencies are complete")

    # Each licence that an expression names has its text in the notices.
    ids = set()
    for c in libraries:
        ids |= set(re.findall(r"[^\s()]+", c["licenses"][0]["expression"])) - {"AND", "OR", "WITH"}
    for licence_id in sorted(ids):
        if not re.search(r"\n-{70}\n" + re.escape(licence_id) + r": [^\n]+\n(\([^\n]*\)\n)?-{70}\n\n[^\n]",
                         notices):
            fail(f"the notices have no text headed {licence_id}")

    if failures:
        print(f"{args.sbom} and {args.notices}:\n  " + "\n  ".join(failures), file=sys.stderr)
        return 1
    print(f"{os.path.basename(args.sbom)}: {len(found)} components, {len(dlls)} system libraries, "
          f"{len(ids)} licence texts, all as the program and dpkg-query say")
    return 0


if __name__ == "__main__":
    sys.exit(main())
