# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Each package's VEX against the SBOM beside it, the table of statements
(packaging/vulnerabilities.toml) and, for the C library, the changelog in
the complete source that ships with the program: every CVE that it names
for the linked upstream version, and every row for a linked source, has
one statement, on that source's components as the SBOM names them."""

import json
import lzma
import re
import tarfile
import tomllib
import urllib.parse

import pytest

from .platforms import SOURCE_DIR

LINK = re.compile(r"urn:cdx:(?P<serial>[0-9a-f-]{36})/1#(?P<ref>.+)")
DEB_SOURCE = re.compile(r"pkg:deb/debian/(?P<source>[^@]+)@(?P<version>[^?#]+)\?arch=source&.*")


@pytest.fixture(scope="session")
def vex(package):
    return json.loads(package.vex.read_text(encoding="utf-8"))


def sources_of(bom):
    """{Debian source package: (its version, the library component)} of
    the SBOM's libraries from Debian."""
    found = {}
    for c in bom["components"]:
        named = DEB_SOURCE.fullmatch(c.get("purl", "")) if c["type"] == "library" else None
        if not named:
            continue
        # The source that its purl names, whose code it is, and the Debian
        # source package that built it, where that is another (a cross
        # toolchain's).
        built = [(urllib.parse.unquote(named["source"]), urllib.parse.unquote(named["version"]))]
        built += [tuple(p["value"].split(" ")) for p in c.get("properties", []) if p["name"] == "xyz:debian:source"]
        for source, version in dict.fromkeys(built):
            found.setdefault(source, []).append((version, c))
    return found


def statement_source(statement):
    found = re.fullmatch(r"(CVE-[0-9]+-[0-9]+) in (\S+)", statement["bom-ref"])
    assert found and found[1] == statement["id"], f"{statement['bom-ref']}: not '<CVE> in <source>'"
    return found[2]


def test_each_statement_is_of_components_of_the_sbom_beside_it(vex, bom):
    assert vex["vulnerabilities"], "a VEX with no statement"
    assert [r["url"] for r in vex["externalReferences"] if r["type"] == "bom"] == \
        [bom["serialNumber"].replace("urn:uuid:", "urn:cdx:") + "/1"]
    sources = sources_of(bom)
    # The program's own code, which statements on what its compiler
    # generated are of.
    [program] = [c for c in bom["components"] if c["type"] == "application"]
    sources["xyz"] = [(program["version"], program)]
    for statement in vex["vulnerabilities"]:
        source = statement_source(statement)
        assert source in sources, f"{statement['bom-ref']}: the SBOM has no component of {source}"
        # The library and its files, each by a BOM-Link to this SBOM, each
        # with its own version as the SBOM gives it, in the status that
        # CycloneDX gives the statement's state.
        status = {"exploitable": "affected", "in_triage": "unknown"}.get(statement["analysis"]["state"], "unaffected")
        expected = {}
        for _, library in sources[source]:
            for c in [library, *library.get("components", [])]:
                if c.get("purl"):
                    expected[c["bom-ref"]] = [(c["version"], status)]
        given = {}
        for affected in statement["affects"]:
            link = LINK.fullmatch(affected["ref"])
            assert link and f"urn:uuid:{link['serial']}" == bom["serialNumber"], affected["ref"]
            given[urllib.parse.unquote(link["ref"])] = [(v["version"], v["status"]) for v in affected["versions"]]
        assert given == expected, statement["id"]


def test_each_fault_of_generated_code_has_a_statement_on_the_programs_code(vex, bom):
    """Every program is compiled by a GCC: each [[generated]] row of its GCC
    source has its statement on the program's own code."""
    rows = tomllib.loads((SOURCE_DIR / "packaging" / "vulnerabilities.toml").read_text()).get("generated", [])
    assert rows, "the table has no [[generated]] row"
    [gcc] = [t for t in bom["metadata"]["tools"]["components"] if t["name"] == "GCC"]
    stated = {s["bom-ref"]: s for s in vex["vulnerabilities"]}
    for row in rows:
        statement = stated.get(f"{row['id']} in xyz")
        assert statement, f"{row['id']}: no statement on the code that {gcc['purl']} compiled"
        assert row["fault"] in statement["analysis"]["detail"]
        assert statement["analysis"]["state"] in ("resolved", "not_affected"), row["id"]


def test_every_linked_source_is_stated_or_said_to_be_read(vex, bom):
    """Each Debian source of the SBOM's libraries has a statement, or an
    annotation, on its components, that its changelog names no CVE up to
    the carried version."""
    stated = {statement_source(s) for s in vex["vulnerabilities"]}
    said = {}
    for note in vex.get("annotations", []):
        found = re.fullmatch(r"No CVE is named in the Debian changelog of (\S+) up to (\S+), the version that "
                             r"the program carries, .*", note["text"])
        assert found, f"an annotation that says something else: {note['text']!r}"
        said[found[1]] = {urllib.parse.unquote(LINK.fullmatch(s)["ref"]) for s in note["subjects"]}
    for source, libraries in sources_of(bom).items():
        refs = {c["bom-ref"] for _, library in libraries for c in [library, *library.get("components", [])]
                if c.get("purl")}
        assert source in stated or said.get(source) == refs, f"{source}: neither stated nor said to be read"
        assert not (source in stated and source in said), f"{source}: both stated and said to have no CVE"


def test_each_row_for_a_linked_source_has_its_statement(vex, bom):
    rows = tomllib.loads((SOURCE_DIR / "packaging" / "vulnerabilities.toml").read_text())["cve"]
    linked = sources_of(bom)
    stated = {s["bom-ref"]: s for s in vex["vulnerabilities"]}
    for row in rows:
        statement = stated.get(f"{row['id']} in {row['source']}")
        if row["source"] not in linked:
            assert statement is None
            continue
        assert statement, f"{row['id']}: no statement, though the program links {row['source']}"
        analysis = statement["analysis"]
        assert (analysis["state"], analysis.get("justification")) == (row["state"], row.get("justification"))
        for text in (row["fault"], row["reasoning"], *row["files"]):
            assert text in analysis["detail"], f"{row['id']}: the detail lacks {text!r}"


def changelog_cves(text, package, upstream):
    """{CVE: the first version naming it} over the entries of `upstream`,
    read as plain text: each entry starts with "<package> (<version>)"."""
    found = {}
    entries = re.split(rf"^{re.escape(package)} \(([^)]+)\) ", text, flags=re.M)[1:]
    for version, body in zip(entries[0::2], entries[1::2]):
        if version.split("-")[0] == upstream:
            for cve in re.findall(r"CVE-[0-9]{4}-[0-9]+", body):
                found[cve] = version  # the entries go from newest to oldest
    return found


@pytest.mark.only("linux")
def test_every_cve_of_the_c_librarys_changelog_is_resolved(vex, bom, package):
    [(version, library)] = sources_of(bom)["glibc"]
    [debian_tar] = [r["url"] for r in library["externalReferences"]
                    if r["type"] == "source-distribution" and r["url"].endswith(".debian.tar.xz")]
    folder = package.path.parent
    shipped = folder / debian_tar if (folder / debian_tar).exists() else folder / "c-library-source" / debian_tar
    with tarfile.open(fileobj=lzma.open(shipped)) as archive:
        changelog = archive.extractfile("debian/changelog").read().decode()
    expected = changelog_cves(changelog, "glibc", version.split("-")[0])
    assert len(expected) >= 22, "fewer CVEs in the changelog of glibc 2.36 than deb12u14's entries name"
    resolved = {s["id"]: s["analysis"] for s in vex["vulnerabilities"]
                if statement_source(s) == "glibc" and s["analysis"]["state"] == "resolved"}
    assert sorted(resolved) == sorted(expected)
    for cve, first in expected.items():
        assert f"Mended in Debian's glibc {first}," in resolved[cve]["detail"], cve
