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
import re
import subprocess
import tomllib
import urllib.parse

import pytest

from .platforms import SOURCE_DIR


def hashes_of(path):
    data = path.read_bytes() if hasattr(path, "read_bytes") else open(path, "rb").read()
    return {"SHA-256": hashlib.sha256(data).hexdigest(), "SHA-512": hashlib.sha512(data).hexdigest()}


def hashes_given(entry):
    return {h["alg"]: h["content"] for h in entry.get("hashes", [])}


@pytest.fixture(scope="session")
def bom(package):
    return json.loads(package.sbom.read_text(encoding="utf-8"))


@pytest.fixture(scope="session")
def notices(package):
    text = package.file(package.platform.notices).read_bytes().decode("utf-8")
    return text.replace("\r\n", "\n") if package.platform.windows else text


@pytest.fixture(scope="session")
def by_ref(bom):
    found = {}

    def walk(components):
        for c in components:
            found[c["bom-ref"]] = c
            walk(c.get("components", []))
    walk(bom["components"])
    return found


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
    assert [lic.get("expression") for lic in program.get("licenses", [])] == ["MIT"]


def test_the_components_are_the_platforms_and_no_other(package, bom):
    listed = sorted((c["name"], c.get("description")) for c in libraries(bom))
    expected = sorted((c.name, c.description) for c in package.platform.components)
    assert listed == expected


def components_of(package):
    return [(c.description, c) for c in package.platform.components]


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
        files = component.get("components", [])
        names = [f["name"] for f in files]
        for archive in expected.archives:
            assert archive in names, f"{what}: the SBOM does not list {archive} among its files: {names}"
        for file in files:
            # A Linux program's packages lie in its build's sysroot.
            root = unstripped.parent / "sysroot" if package.platform.debian_architecture else "/"
            path = f"{root}/{file['purl'].split('#', 1)[1]}"
            if expected.name != "gcc":
                assert f"pkg:deb/debian/{debian_package}@" in file["purl"], \
                    f"{what}: {file['name']} is not from {debian_package}: {file['purl']}"
            assert hashes_given(file) == hashes_of(path), f"{what}: {file['name']}: not the hashes of {path}"
            properties = {p["name"]: p["value"] for p in file.get("properties", [])}
            assert properties.get("bsi:component:filename") == file["name"], what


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


def test_each_licence_named_has_its_text_in_the_notices(bom, notices):
    ids = set()
    for c in libraries(bom):
        ids |= set(re.findall(r"[^\s()]+", c["licenses"][0]["expression"])) - {"AND", "OR", "WITH"}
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
        return "x86" if "pei-i386" in headers else headers
    header = subprocess.run([package.platform.tools + "readelf", "-h", program], check=True,
                            capture_output=True, text=True).stdout
    machine = re.search(r"Machine:\s+(.+)\n", header)[1]
    return {"Advanced Micro Devices X86-64": "x86_64", "AArch64": "aarch64"}.get(machine, machine)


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
    ("libstdc++.a", "crtbeginS.o", "__dso_handle"),
    ("libc.a", "crti.o", "_init"),
    ("crtbeginS.o", "crtendS.o", "__TMC_END__"),
])
def test_an_edge_that_only_symbol_resolution_shows_is_there(package, bom, unstripped, referrer, definer,
                                                          symbol):
    """Edges that the map's first-referrer lines miss: nm shows the
    symbol undefined in the one file and defined in the other."""
    files = {f["name"]: f for c in libraries(bom) for f in c.get("components", [])}
    graph = {d["ref"]: d["dependsOn"] for d in bom["dependencies"]}
    root = unstripped.parent / "sysroot"
    listings = {}
    for name in (referrer, definer):
        path = f"{root}/{files[name]['purl'].split('#', 1)[1]}"
        listings[name] = subprocess.run([package.platform.tools + "nm", "-A", path], check=True,
                                        capture_output=True, text=True).stdout
    assert re.search(rf"\s[Uwv] {re.escape(symbol)}$", listings[referrer], re.M)
    assert re.search(rf"\s[A-TV-Z] {re.escape(symbol)}$", listings[definer], re.M)
    assert files[definer]["bom-ref"] in graph[files[referrer]["bom-ref"]], \
        f"{referrer} refers to {symbol} in {definer}, but the SBOM has no such edge"
