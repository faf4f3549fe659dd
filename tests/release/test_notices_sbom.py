# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Each package's SBOM and notices against sources other than the
generator: the components that each platform must have (platforms.py);
the unstripped program's symbols, which show that each component's code is
in it; for their versions, the lock of the Debian packages that the Linux
programs are built against, and dpkg-query for the Windows program's; the linked files' and the package's
bytes; and, on Windows, the program's import table. The SBOM is read by
field name, never by position."""

import hashlib
import json
import os
import re
import subprocess
import tomllib
import urllib.parse

import pytest
from debian import copyright as dep5

from notices_sbom import link_map
from . import wordings
from .platforms import PLATFORMS, SOURCE_DIR


def hashes_of(path):
    data = path.read_bytes() if hasattr(path, "read_bytes") else open(path, "rb").read()
    return {"SHA-256": hashlib.sha256(data).hexdigest(), "SHA-512": hashlib.sha512(data).hexdigest()}


def hashes_given(entry):
    return {h["alg"]: h["content"] for h in entry.get("hashes", [])}


def libraries(bom):
    return [c for c in bom["components"] if c["type"] == "library" and c.get("scope") != "required"]


def the_program(bom):
    programs = [c for c in bom["components"] if c["type"] == "application"]
    assert len(programs) == 1, f"{len(programs)} applications in the SBOM, not the one program"
    return programs[0]


def upstream_version(package, source):
    """The upstream version of `source` (a pattern) that a Debian package is
    built from, as dpkg-query says: its source's, or the one its Built-Using
    names."""
    fields = subprocess.run(["dpkg-query", "-W", "-f", "${source:Package}\n${source:Version}\n"
                             "${Built-Using}", package], check=True, capture_output=True,
                            text=True).stdout.split("\n")
    if re.fullmatch(source, fields[0]):
        version = fields[1]
    else:
        found = re.search(rf"\b{source} \(= ([^)]+)\)", fields[2])
        assert found, f"{package}: neither built from {source} nor naming it in Built-Using"
        version = found[1]
    return version.split(":", 1)[-1].rsplit("-", 1)[0]


def installed_package(pattern):
    listing = subprocess.run(["dpkg-query", "-W", "-f", "${Package}\n"], check=True,
                             capture_output=True, text=True).stdout.split()
    found = [p for p in listing if re.fullmatch(pattern, p)]
    assert found, f"no installed Debian package is {pattern}"
    return found[0]


def locked_pin(pattern, architecture):
    """The lock's entry for the package (a pattern) that the Linux programs
    of `architecture` are built against."""
    lock = tomllib.loads((SOURCE_DIR / "packaging" / "debian-lock.toml").read_text())
    found = [p for p in lock["package"] if re.fullmatch(pattern, p["name"])
             and p["architecture"] == architecture]
    assert found, f"the lock has no {pattern} for {architecture}"
    return found[0]


def locked_package(pattern, architecture):
    """(name, upstream version of its source) of a locked package."""
    pin = locked_pin(pattern, architecture)
    return pin["name"], pin["source_version"].split(":", 1)[-1].rsplit("-", 1)[0]


def test_the_sbom_describes_the_package(package, bom):
    assert (bom.get("bomFormat"), bom.get("specVersion")) == ("CycloneDX", "1.6")
    described = bom["metadata"]["component"]
    assert hashes_given(described) == hashes_of(package.path)
    distribution = [r for r in described.get("externalReferences", []) if r["type"] == "distribution"]
    assert len(distribution) == 1 and hashes_given(distribution[0]) == hashes_of(package.path), \
        "the package has no distribution reference with its SHA-256 and SHA-512"
    assert described.get("version") == package.version
    assert described.get("purl", "").startswith(f"pkg:generic/xyz@{package.version}")


def test_the_sbom_gives_the_builds_contact(build_facts, bom):
    if not build_facts["contact"]:
        pytest.skip("the build sets no contact")
    assert build_facts["contact"] in json.dumps(bom["metadata"].get("manufacturer")), \
        f"the SBOM's creator does not give the contact {build_facts['contact']}"


def test_the_sbom_describes_the_program(package, bom):
    program = the_program(bom)
    assert hashes_given(program) == hashes_of(package.file(package.platform.program))
    assert program.get("purl", "").startswith(f"pkg:generic/xyz@{package.version}")
    assert program["evidence"]["licenses"] == [{"expression": "MIT", "acknowledgement": "declared"}], \
        "xyz's own licence, MIT, is not the program's declared licence"


def terms(expression):
    """The parts of an expression that all hold: "A AND (B OR C)" is A and B OR C."""
    return set(re.split(r" AND (?![^(]*\))", expression))


def test_the_programs_concluded_licence_is_all_that_it_carries(package, bom, notices):
    """What the program as shipped is under: xyz's MIT and the licence of
    every component that the notices list."""
    carried = {"MIT"}
    for line in re.findall(r"^  Licence:   (.+)$", notices, re.M):
        carried |= terms(line)
    for entity in (the_program(bom), bom["metadata"]["component"]):
        [licence] = entity["licenses"]
        assert licence["acknowledgement"] == "concluded", entity["bom-ref"]
        assert terms(licence["expression"]) == carried, entity["bom-ref"]


def test_each_licence_text_is_under_its_own_heading(notices):
    assert wordings.faults(notices) == []


def test_each_licence_text_is_its_pinned_text_whole(notices):
    """Every text under its heading, whole, has the SHA-256 that the table
    pins for it: a text cut short, or another's, fails here, where the
    phrase checks above see only its words."""
    table = tomllib.loads((SOURCE_DIR / "packaging" / "third-party.toml").read_text())["text"]
    texts = wordings.licence_texts(notices)
    assert texts, "the notices have no licence texts"
    for licence_id, wording, body in texts:
        entries = [t for t in table if t["id"] == licence_id and (not wording or t.get("wording") in (None, wording))]
        assert entries, f"{licence_id}: a text that packaging/third-party.toml does not have"
        pins = {pin for t in entries for pin in t["sha256"].values()}
        digest = hashlib.sha256(body.encode("utf-8")).hexdigest()
        assert digest in pins, f"the text under {licence_id} has SHA-256 {digest}, which the table does not pin"


def test_the_components_are_the_platforms_and_no_other(package, bom):
    listed = sorted((c["name"], c.get("description")) for c in libraries(bom))
    expected = sorted((c.name, c.description) for c in package.platform.components)
    assert listed == expected


def components_of(package):
    return [(c.description, c) for c in package.platform.components]


@pytest.mark.only("linux")
def test_each_components_version_and_cpe_are_the_lock_and_the_table(package, bom):
    """Without the build: each library's version is its source's upstream
    version as the lock pins it, its CPE the table's product of that
    version, and its purl the locked source's, of that Debian version."""
    table = tomllib.loads((SOURCE_DIR / "packaging" / "third-party.toml").read_text())["component"]
    lock = tomllib.loads((SOURCE_DIR / "packaging" / "debian-lock.toml").read_text())
    cpes = {e["upstream"]["name"]: e["upstream"].get("cpe") for e in table if "upstream" in e}
    for expected in package.platform.components:
        what = f"{expected.description} ({expected.name})"
        [component] = [c for c in libraries(bom) if c["name"] == expected.name
                       and c.get("description") == expected.description]
        pin = locked_pin(expected.debian_package, package.platform.debian_architecture)
        _, version = locked_package(expected.debian_package, package.platform.debian_architecture)
        assert component.get("version") == version, f"{what}: the lock says {version}"
        if cpes.get(expected.name):
            assert component.get("cpe") == f"cpe:2.3:a:{cpes[expected.name]}:{version}:*:*:*:*:*:*:*", what
        source, source_version = pin["source"], pin["source_version"]
        assert component.get("purl", "").startswith(
            f"pkg:deb/debian/{source}@{urllib.parse.quote(source_version, safe='')}?"), \
            f"{what}: {component.get('purl')} is not the locked {source} {source_version}"
        # Its website the table's; its source, files that ship beside it,
        # or where Debian's snapshot archive keeps that locked version.
        [entry] = [e for e in table if e["name"] == expected.description]
        references = component.get("externalReferences", [])
        assert [r["url"] for r in references if r["type"] == "website"] == [entry["website"]], what
        snapshot = f"https://snapshot.debian.org/package/{source}/{urllib.parse.quote(source_version, safe='')}/"
        shipped = {p["path"].rsplit("/", 1)[-1] for p in lock.get("source", [])
                   if (p["source"], p["version"]) == (source, source_version)}
        sources = [r["url"] for r in references if r["type"] == "source-distribution"]
        assert sources == [snapshot] or (shipped and sorted(sources) == sorted(shipped)), \
            f"{what}: its source at {sources}, not the locked {source} {source_version}'s"


def notices_section(notices, description):
    """The notices' section of a component, from its heading to the next."""
    start = notices.index(f"\n{description}\n")
    end = notices.find("\n-----", start + 1)
    return notices[start:end if end > 0 else len(notices)]


def test_each_components_licence_and_copyright_in_the_notices_are_the_sboms(bom, notices):
    """Without the build: each library's section of the notices gives the
    SBOM's licence expression, and its copyright lines, the component's
    own and those of its files with other terms, are the SBOM's."""
    for component in libraries(bom):
        section = notices_section(notices, component["description"])
        expression = component["licenses"][0]["expression"]
        assert f"\n  Licence:   {expression}\n" in section, f"{component['description']}: not {expression}"
        # The component's own lines, under its licence, and each of its
        # files' paragraphs' "Copyright:" line.
        given = set(re.findall(r"^  (Copyright \(C\) .*)$", section, re.M)) | \
            set(re.findall(r"^    Copyright: (.*)$", section, re.M))
        assert given == set(component.get("copyright", "").splitlines()), component["description"]


def test_each_relink_command_of_the_notices_is_one_the_build_has(package, notices):
    """The commands that the notices give for relinking (a Linux program's
    C library) name presets, settings and targets that the project has."""
    presets = json.loads((SOURCE_DIR / "CMakePresets.json").read_text())
    configure = {p["name"] for p in presets["configurePresets"]}
    build = {p["name"] for p in presets["buildPresets"]}
    options = (SOURCE_DIR / "cmake" / "options.cmake").read_text()
    targets = set(re.findall(r"^add_executable\((\w+)", (SOURCE_DIR / "CMakeLists.txt").read_text(), re.M))
    commands = re.findall(r"^\s+(cmake .*)$", notices, re.M)
    assert bool(commands) == bool(package.platform.debian_architecture), commands
    for command in commands:
        for preset in re.findall(r"(?<!--build )--preset (\S+)", command):
            assert preset in configure, f"{command}: no configure preset {preset}"
        for preset in re.findall(r"--build --preset (\S+)", command):
            assert preset in build, f"{command}: no build preset {preset}"
        for setting in re.findall(r"-D(\w+)=", command):
            assert re.search(rf"^(?:option|set)\({setting}\b", options, re.M), \
                f"{command}: {setting} is no setting of cmake/options.cmake"
        for target in re.findall(r"--target (\S+)", command):
            assert target in targets, f"{command}: no target {target}"


@pytest.mark.only("linux")
def test_each_components_licence_and_copyright_are_the_tables(bom):
    """Without the build: each library's licence expression is its table
    entry's terms, with those of the members that the table gives terms of
    their own where the link took them, and no other; and its copyright
    lines are the table's."""
    table = {e["name"]: e for e in tomllib.loads((SOURCE_DIR / "packaging" / "third-party.toml").read_text())
             ["component"]}
    for component in libraries(bom):
        entry = table[component["description"]]
        own = set(entry["licence"].split(" AND "))
        allowed = own | {t for m in entry.get("member_terms", []) for t in m["licence"].split(" AND ")}
        terms = set(component["licenses"][0]["expression"].split(" AND "))
        assert own <= terms <= allowed, f"{component['description']}: {sorted(terms)}, not of {sorted(allowed)}"
        lines = set(component.get("copyright", "").splitlines())
        known = set(entry["copyright"]) | {c for m in entry.get("member_terms", []) for c in m.get("copyright", [])}
        assert set(entry["copyright"]) <= lines <= known, f"{component['description']}: {sorted(lines)}"


def test_each_component_is_the_code_in_the_program(package, bom, notices, unstripped):
    symbols = {line.split()[-1] for line in subprocess.run(
        [package.platform.tools + "nm", "--defined-only", str(unstripped)], check=True,
        capture_output=True, text=True).stdout.splitlines() if line.strip()}
    for expected in package.platform.components:
        what = f"{expected.description} ({expected.name})"
        [component] = [c for c in libraries(bom) if c["name"] == expected.name
                       and c.get("description") == expected.description]
        assert expected.symbol in symbols, \
            f"{what}: the program does not define {expected.symbol}, so this test's list is wrong"
        if package.platform.debian_architecture:
            debian_package, version = locked_package(expected.debian_package,
                                                     package.platform.debian_architecture)
        else:
            debian_package = installed_package(expected.debian_package)
            version = upstream_version(debian_package, expected.source)
        assert component.get("version") == version, f"{what}: dpkg-query says {version}"
        cpe = {"glibc": "gnu:glibc", "gcc": "gnu:gcc"}.get(expected.name)
        if cpe:
            assert component.get("cpe") == f"cpe:2.3:a:{cpe}:{version}:*:*:*:*:*:*:*", what
        assert component.get("purl", "").startswith("pkg:deb/debian/"), what
        expression = component["licenses"][0]["expression"]
        assert f"\n{expected.description}\n" in notices and f"  Licence:   {expression}\n" in notices, \
            f"{what}: the notices have no section with the SBOM's licence {expression}"
        for file in component.get("components", []):
            # A Linux program's packages lie in its build's sysroot.
            root = unstripped.parent / "sysroot" if package.platform.debian_architecture else "/"
            path = f"{root}/{urllib.parse.unquote(file['purl'].split('#', 1)[1])}"
            if expected.name != "gcc":
                assert f"pkg:deb/debian/{debian_package}@" in file["purl"], \
                    f"{what}: {file['name']} is not from {debian_package}: {file['purl']}"
            assert hashes_given(file) == hashes_of(path), f"{what}: {file['name']}: not the hashes of {path}"
            properties = {p["name"]: p["value"] for p in file.get("properties", [])}
            assert properties.get("bsi:component:filename") == file["name"], what


def test_the_linked_archives_are_the_maps(bom, the_map):
    """The archives that the link took members of, as its map says, are
    the archives among the components' files, none left out, none more."""
    taken = sorted(os.path.basename(a) for a in the_map.archives())
    listed = sorted(f["name"] for c in libraries(bom) for f in c.get("components", []) if f["name"].endswith(".a"))
    assert taken and listed == taken


def linked_file(bom, name):
    """The component file of that name: each is listed once."""
    found = [f for c in libraries(bom) for f in c.get("components", []) if f["name"] == name]
    assert len(found) == 1, f"the SBOM lists {len(found)} files named {name}"
    return found[0]


def test_the_system_libraries_are_the_imports(package, bom):
    dlls = set()
    if package.platform.windows:
        headers = subprocess.run([package.platform.tools + "objdump", "-p", str(package.file("xyz.exe"))],
                                 check=True, capture_output=True, text=True).stdout
        dlls = set(re.findall(r"DLL Name: (\S+)", headers))
    assert {c["name"] for c in bom["components"] if c.get("scope") == "required"} == dlls


def test_the_dependency_graph_is_whole(bom, by_ref):
    graph = {d["ref"]: d["dependsOn"] for d in bom.get("dependencies", [])}
    assert sorted(set(by_ref) - set(graph)) == [], "components missing from the dependency graph"
    for ref, targets in graph.items():
        assert set(targets) <= set(by_ref), f"{ref} depends on components the SBOM does not list"
    program = the_program(bom)["bom-ref"]
    assert graph.get(program), "the program depends on nothing"
    assert [c for c in bom.get("compositions", []) if c.get("aggregate") == "complete"
            and program in c.get("dependencies", [])], \
        "no composition says that the program's dependencies are complete"


def test_each_licence_named_has_its_text_in_the_notices(package, bom, by_ref, notices):
    ids = set()
    for c in [bom["metadata"]["component"], *by_ref.values()]:
        for licence in c.get("licenses", []):
            ids |= set(re.findall(r"[^\s()]+", licence["expression"])) - {"AND", "OR", "WITH"}
    # xyz's own MIT is the licence file beside the notices, which they name.
    licence_file = re.search(r"xyz itself is under the MIT licence: see (\S+)\. ", notices)
    if licence_file and "Permission is hereby granted, free of charge" in \
            (package.file(package.platform.notices).parent / licence_file[1]).read_text(encoding="utf-8"):
        ids.discard("MIT")
    missing = [i for i in sorted(ids) if not re.search(
        r"\n-{70}\n" + re.escape(i) + r": [^\n]+\n(\([^\n]*\)\n)?-{70}\n\n[^\n]", notices)]
    assert missing == [], "the notices have no text headed thus"


@pytest.mark.only("linux")
def test_the_c_library_gives_its_shipped_source_with_hashes(bom, notices, unstripped):
    source = unstripped.parent / "c-library-source"
    files = sorted(source.iterdir()) if source.is_dir() else []
    assert files, f"the build has no source of the C library in {source}"
    [glibc] = [c for c in libraries(bom) if c["name"] == "glibc"]
    given = {r["url"]: hashes_given(r) for r in glibc.get("externalReferences", [])
             if r["type"] == "source-distribution"}
    assert given == {f.name: hashes_of(f) for f in files}
    for f in files:
        assert f"      {f.name}\n" in notices, f"the notices do not name {f.name} as the C library's source"


def machine_of(package):
    """The program's architecture as its own headers say it."""
    program = str(package.file(package.platform.program))
    if package.platform.windows:
        headers = subprocess.run([package.platform.tools + "objdump", "-f", program], check=True,
                                 capture_output=True, text=True).stdout
        formats = {p.machine: p.processor for p in PLATFORMS.values() if p.windows}
        found = re.search(r"file format (\S+)", headers)
        return formats.get(found[1], headers) if found else headers
    header = subprocess.run([package.platform.tools + "readelf", "-h", program], check=True,
                            capture_output=True, text=True).stdout
    machine = re.search(r"Machine:\s+(.+)\n", header)[1]
    return {p.machine: p.processor for p in PLATFORMS.values()}.get(machine, machine)


def test_the_package_and_program_purls_name_the_architecture(package, bom):
    arch = f"arch={machine_of(package)}"
    assert arch in the_program(bom)["purl"].split("#")[0].split("?")[1].split("&")
    assert arch in bom["metadata"]["component"]["purl"].split("?")[1].split("&")


def built_in_source(package, expected):
    """(source, Debian version) of the source whose code a component is:
    the lock's, for a Linux program; for Windows, what the package's
    Built-Using names, or its own source."""
    if package.platform.debian_architecture:
        pin = locked_pin(expected.debian_package, package.platform.debian_architecture)
        return pin["source"], pin["source_version"]
    name = installed_package(expected.debian_package)
    fields = subprocess.run(["dpkg-query", "-W", "-f", "${source:Package}\n${source:Version}\n${Built-Using}",
                             name], check=True, capture_output=True, text=True).stdout.split("\n")
    found = re.search(rf"\b({expected.source}) \(= ([^)]+)\)", fields[2])
    return (found[1], found[2]) if found else (fields[0], fields[1])


def test_each_component_is_named_by_the_source_built_into_it(package, bom):
    for expected in package.platform.components:
        [component] = [c for c in libraries(bom) if c["name"] == expected.name
                       and c.get("description") == expected.description]
        source, version = built_in_source(package, expected)
        assert component["purl"].startswith(
            f"pkg:deb/debian/{source}@{version.replace('+', '%2B')}?arch=source"), component["purl"]


def test_the_tools_name_the_compiler(package, bom):
    tools = {t["name"]: t for t in bom["metadata"]["tools"]["components"]}
    assert "GCC" in tools, "metadata.tools does not name the compiler"
    if not package.platform.windows:
        comment = subprocess.run([package.platform.tools + "readelf", "-p", ".comment",
                                  str(package.file(package.platform.program))], check=True,
                                 capture_output=True, text=True).stdout
        assert f") {tools['GCC']['version']}" in comment, comment


def test_each_components_version_is_the_shipped_bytes(package, bom):
    """A library's version is the upstream version of the Debian source that
    its purl names; the C library's is that of its complete source beside
    the package; GCC's, on Linux, the one the program's .comment names."""
    folder = package.path.parent
    for c in libraries(bom):
        found = re.fullmatch(r"pkg:deb/debian/[^@]+@(?:[0-9]+%3A)?([^-?#]+)(?:-[^?#]*)?\?.*", c.get("purl", ""))
        if found:
            assert c["version"] == urllib.parse.unquote(found[1]), f"{c['name']} {c['version']}, but its purl is {c['purl']}"
        if c["name"] == "glibc":
            [dsc] = [r["url"] for r in c["externalReferences"] if r["url"].endswith(".dsc")]
            shipped = folder / dsc if (folder / dsc).exists() else folder / "c-library-source" / dsc
            version = re.search(r"(?m)^Version: (\S+)$", shipped.read_text())[1]
            assert c["purl"].startswith(f"pkg:deb/debian/glibc@{urllib.parse.quote(version)}?"), \
                f"glibc's purl {c['purl']} is not the shipped {dsc}'s version {version}"
        if c["name"] == "gcc" and not package.platform.windows:
            comment = subprocess.run([package.platform.tools + "readelf", "-p", ".comment",
                                      str(package.file(package.platform.program))], check=True,
                                     capture_output=True, text=True).stdout
            assert f") {c['version']}" in comment, f"gcc {c['version']}, but the program's .comment says {comment}"


@pytest.mark.only("windows")
def test_the_system_libraries_have_their_manufacturer(bom):
    for dll in [c for c in bom["components"] if c.get("scope") == "required"]:
        assert dll.get("manufacturer", {}).get("name") == "Microsoft Corporation", dll["name"]


def test_each_file_has_its_packages_version_supplier_and_manufacturer(package, bom):
    for component in libraries(bom):
        for file in component.get("components", []):
            name = urllib.parse.unquote(re.match(r"pkg:deb/debian/([^@]+)@", file["purl"])[1])
            if package.platform.debian_architecture:
                version = locked_pin(re.escape(name), package.platform.debian_architecture)["version"]
            else:
                version = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", name], check=True,
                                         capture_output=True, text=True).stdout
            assert file.get("version") == version, f"{file['name']}: not {name} {version}"
            assert file.get("supplier", {}).get("name") == "Debian Project", file["name"]
            assert file.get("manufacturer") == component["manufacturer"], file["name"]


def test_the_package_and_program_give_the_builds_contact(build_facts, bom):
    if not build_facts["contact"]:
        pytest.skip("the build sets no contact")
    for entity in (bom["metadata"]["component"]["supplier"], the_program(bom)["manufacturer"]):
        assert build_facts["contact"] in json.dumps(entity), entity


def test_every_file_of_the_package_is_a_component_with_its_hashes(package, bom, by_ref):
    for path in package.entries():
        shipped = package.root.parent / path
        if shipped.is_dir():
            continue
        inside = path.split("/", 1)[1]
        ref = f"{package.top}/{inside}"
        assert ref in by_ref, f"the SBOM does not list {inside}, which the package holds"
        assert hashes_given(by_ref[ref]) == hashes_of(shipped), inside


def test_copyright_fields_hold_only_copyright_lines(bom):
    for component in libraries(bom):
        lines = component.get("copyright", "").split("\n")
        assert "public-domain" not in [line.lower() for line in lines], component["description"]


@pytest.mark.only("linux")
@pytest.mark.parametrize("referrer, definer, symbol", [
    ("libstdc++.a", "crtbegin", "__dso_handle"),
    ("libc.a", "crti.o", "_init"),
    ("crtbegin", "crtend", "__TMC_END__"),
])
def test_an_edge_that_only_symbol_resolution_shows_is_there(package, bom, unstripped, referrer, definer,
                                                          symbol):
    """Edges that the map's first-referrer lines miss: nm shows the
    symbol undefined in the one file and defined in the other. GCC's
    crtbegin and crtend are the platform's start files of that link mode."""
    crtbegin, crtend = package.platform.start_files["gcc"]
    referrer, definer = ({"crtbegin": crtbegin, "crtend": crtend}.get(n, n) for n in (referrer, definer))
    files = {f["name"]: f for c in libraries(bom) for f in c.get("components", [])}
    graph = {d["ref"]: d["dependsOn"] for d in bom["dependencies"]}
    root = unstripped.parent / "sysroot"
    listings = {}
    for name in (referrer, definer):
        path = f"{root}/{urllib.parse.unquote(files[name]['purl'].split('#', 1)[1])}"
        listings[name] = subprocess.run([package.platform.tools + "nm", "-A", path], check=True,
                                        capture_output=True, text=True).stdout
    assert re.search(rf"\s[Uwv] {re.escape(symbol)}$", listings[referrer], re.M)
    assert re.search(rf"\s[A-TV-Z] {re.escape(symbol)}$", listings[definer], re.M)
    assert files[definer]["bom-ref"] in graph[files[referrer]["bom-ref"]], \
        f"{referrer} refers to {symbol} in {definer}, but the SBOM has no such edge"


def test_every_edge_of_the_link_map_is_in_the_dependency_graph(package, bom, the_map):
    """Each archive member that the build's map says another file pulled in
    is an edge of the SBOM's graph, from that file (or the program, for
    the objects the project built) to the member's archive."""
    program = next(c["bom-ref"] for c in bom["components"] if c["type"] == "application")
    files = {}
    for c in libraries(bom):
        for f in c.get("components", []):
            files[f["name"]] = f["bom-ref"]
    graph = {d["ref"]: set(d["dependsOn"]) for d in bom["dependencies"]}

    def ref_of(path):
        member = link_map.MEMBER.fullmatch(path)
        return files.get(os.path.basename(member["archive"] if member else path), program)
    checked = 0
    for member in the_map.members:
        source, target = ref_of(member.wanted_by), files.get(os.path.basename(member.archive))
        if target and member.wanted_by and source != target:
            assert target in graph.get(source, set()), \
                f"the map has {member.wanted_by} pull in {member.label}, but the SBOM has no edge {source} -> {target}"
            checked += 1
    assert checked >= 3, f"only {checked} edges of the map to check"


# Debian's names for the licences of mingw-w64's copyright file, in SPDX's.
DEP5_SPDX = {"ZPL-2.1": "ZPL-2.1", "public-domain": "LicenseRef-public-domain", "expat": "MIT",
             "Lucent": "LicenseRef-Lucent-gdtoa", "David-Gay": "LicenseRef-David-Gay",
             "Keith-Marshall": "LicenseRef-Keith-Marshall", "BSD-3-clause": "BSD-3-Clause"}


@pytest.mark.only("windows")
@pytest.mark.parametrize("name, source, only", [
    ("libkernel32.a", "mingw-w64-crt/lib32/kernel32.def", True),
    ("libadvapi32.a", "mingw-w64-crt/lib32/advapi32.def", True),
    ("libpthread.a", "mingw-w64-libraries/winpthreads/src/mutex.c", True),
    ("crt2.o", "mingw-w64-crt/crt/crtexe.c", True),
    ("libmingw32.a", "mingw-w64-crt/crt/gccmain.c", True),
    ("libmingwex.a", "mingw-w64-crt/gdtoa/strtof.c", False),
    ("libmsvcrt.a", "mingw-w64-crt/lib-common/msvcrt.def.in", False),
])
def test_a_linked_files_licence_is_its_sources_in_debians_copyright_file(bom, name, source, only):
    """The licence that Debian's copyright file gives a source of the file:
    the file's whole licence where all it gave the link comes from sources
    of those terms."""
    file = linked_file(bom, name)
    package = urllib.parse.unquote(re.match(r"pkg:deb/debian/([^@]+)@", file["purl"])[1])
    with open(f"/usr/share/doc/{package}/copyright", encoding="utf-8") as text:
        paragraph = dep5.Copyright(text, strict=False).find_files_paragraph(source)
    debian = DEP5_SPDX[paragraph.license.synopsis]
    [licence] = file["licenses"]
    given = terms(licence["expression"])
    assert (given == {debian}) if only else (debian in given), \
        f"{name}: the SBOM gives {licence['expression']}; Debian's copyright file gives {source} " \
        f"{paragraph.license.synopsis}"


@pytest.mark.only("linux")
@pytest.mark.parametrize("name, symbols, licence, where_linked", [
    ("libc.a", "__libc_start_main", "LGPL-2.1-or-later", False),
    # The runtime's arithmetic: quad precision (x86-64, 64-bit ARM), or
    # the EABI's division (32-bit ARM).
    ("libgcc.a", "__addtf3|__aeabi_uidiv", "GPL-3.0-or-later WITH GCC-exception-3.1", False),
    # soft-fp's quad-precision arithmetic, under the Lesser GPL's terms,
    # which a platform whose long double is a double does not link
    ("libgcc.a", "__addtf3", "LicenseRef-soft-fp-exception", True),
    # libiberty's demangler
    ("libstdc++.a", "__cxa_demangle", "GPL-2.0-or-later WITH GCC-exception-2.0", False),
])
def test_a_linked_files_licence_covers_the_code_the_program_has_of_it(package, bom, unstripped, the_map, name,
                                                                    symbols, licence, where_linked):
    """A file's licence holds the terms of the code that the program has of
    it; terms of members of their own (where_linked) exactly where the
    program has their code. A file that this link did not take has
    nothing to check."""
    if name not in {os.path.basename(a) for a in the_map.archives()}:
        pytest.skip(f"this platform's link took nothing of {name}, as its map says")
    defined = subprocess.run([package.platform.tools + "nm", "--defined-only", str(unstripped)], check=True,
                             capture_output=True, text=True).stdout.split()
    linked = any(re.fullmatch(symbols, symbol) for symbol in defined)
    file = linked_file(bom, name)
    given = terms(file["licenses"][0]["expression"])
    if not linked:
        assert where_linked, f"the program defines none of {symbols}, so this test's list is wrong"
        assert licence not in given, f"{name} is given {licence}, but the program has none of {symbols}"
        return
    assert licence in given, file["licenses"]


def purls_of(bom):
    """Every purl of an SBOM: the package's, the tools', every component's."""
    found = [bom["metadata"]["component"].get("purl")]
    found += [t.get("purl") for t in bom["metadata"].get("tools", {}).get("components", [])]

    def walk(components):
        for c in components:
            found.append(c.get("purl"))
            walk(c.get("components", []))
    walk(bom["components"])
    return [p for p in found if p]


def test_every_purl_round_trips_through_a_second_implementation(sbom):
    """packageurl-js (tests/purl, installed by `npm ci` there, found through
    XYZ_PACKAGEURL_JS) parses each purl of every SBOM, the Debian packages'
    too, and writes it again as the same string; a file's subpath decodes
    to a path that ends in its name."""
    bom = sbom
    modules = os.environ.get("XYZ_PACKAGEURL_JS")
    if not modules:
        pytest.skip("needs packageurl-js: run `npm ci` in a copy of tests/purl and set XYZ_PACKAGEURL_JS "
                    "to its node_modules")
    purls = purls_of(bom)
    assert purls, "the SBOM has no purl"
    done = subprocess.run(["node", str(SOURCE_DIR / "tests" / "purl" / "round_trip.js")], input=json.dumps(purls),
                          capture_output=True, text=True, check=True, env={**os.environ, "NODE_PATH": modules})
    faults = [f"{purl}: {p['error']}" if "error" in p else f"{purl} is written again as {p['canonical']}"
              for purl, p in zip(purls, json.loads(done.stdout)) if p.get("canonical") != purl]
    assert not faults, f"{len(faults)} of {len(purls)} purls do not round-trip:\n" + "\n".join(faults)
    files = {f["purl"]: f["name"] for c in libraries(bom) for f in c.get("components", []) if f.get("purl")}
    for purl, p in zip(purls, json.loads(done.stdout)):
        if purl in files:
            assert p["subpath"].rsplit("/", 1)[-1] == files[purl], f"{purl}: the subpath is {p['subpath']}"



def test_the_linked_libraries_are_named_apart(bom):
    """Each library the program carries by a name of its own, as the
    notices name them: two folders of one upstream's source, in that
    upstream's group."""
    named = [(c.get("group", ""), c["name"]) for c in libraries(bom)]
    assert named and len(set(named)) == len(named), f"libraries of one name: {named}"
    assert len({name for _, name in named}) == len(named), f"libraries of one name in two groups: {named}"
