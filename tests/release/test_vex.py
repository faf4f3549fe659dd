# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Each package's VEX against the SBOM beside it, the table of statements
(packaging/vulnerabilities.toml) and, for the C library, the changelog in
the complete source that ships with the program: every CVE that it names
for the linked upstream version, and every row for a linked source, has
one statement, on that source's components as the SBOM names them."""

import gzip
import json
import lzma
import pathlib
import re
import subprocess
import tarfile
import tomllib
import urllib.parse

import pytest

from . import conftest
from .platforms import SOURCE_DIR

LINK = re.compile(r"urn:cdx:(?P<serial>[0-9a-f-]{36})/1#(?P<ref>.+)")
DEB_SOURCE = re.compile(r"pkg:deb/debian/(?P<source>[^@]+)@(?P<version>[^?#]+)\?arch=source&.*")


def vexes_in(config):
    """Every VEX of the folder, the packages' and the Debian packages':
    (its path, the SBOM's beside it)."""
    folder = pathlib.Path(config.getoption("--release-dir"))
    version = config.getoption("--package-version") or "*"
    found = sorted(set(folder.glob(f"xyz-{version}-*.vex.cdx.json")) | set(folder.glob(f"xyz_{version}-1_*.vex.cdx.json")))
    return [(p, p.with_name(p.name.replace(".vex.cdx.json", ".cdx.json"))) for p in found]


def pytest_generate_tests(metafunc):
    if "vexed" in metafunc.fixturenames:
        found = vexes_in(metafunc.config)
        metafunc.parametrize("vexed", **conftest.parameters(found, [v.name for v, _ in found], "no VEX in the folder"),
                             scope="session")


@pytest.fixture(scope="session")
def vex(vexed):
    return json.loads(vexed[0].read_text(encoding="utf-8"))


@pytest.fixture(scope="session")
def bom(vexed):
    """The SBOM beside the VEX, which the VEX's statements refer to."""
    assert vexed[1].exists(), f"{vexed[0].name} has no SBOM beside it"
    return json.loads(vexed[1].read_text(encoding="utf-8"))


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


def test_the_metadata_is_of_the_package_that_the_sbom_beside_it_is_of(vex, bom):
    """Which program a VEX is about, in its own words: the SBOM's package,
    by its identifying fields, with the SBOM's time, tools, authors and
    manufacturer, and nothing more."""
    expected = {k: bom["metadata"][k] for k in ("timestamp", "tools", "authors", "manufacturer")}
    expected["component"] = {k: bom["metadata"]["component"][k]
                             for k in ("type", "bom-ref", "name", "version", "purl", "hashes")}
    assert vex["metadata"] == expected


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
        # The state is what its own account of the compiler says: resolved
        # where the compiler has Debian's fix, else not affected, the code
        # not present, before that fix.
        analysis = statement["analysis"]
        if analysis["state"] == "resolved":
            assert f"Mended in Debian's {row['source']} {row['mended_in']}." in analysis["detail"], row["id"]
        else:
            assert (analysis["state"], analysis.get("justification")) == ("not_affected", "code_not_present"), \
                row["id"]
            assert f"before Debian's fix in {row['mended_in']}." in analysis["detail"], row["id"]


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
    rows = tomllib.loads((SOURCE_DIR / "packaging" / "vulnerabilities.toml").read_text()).get("cve", [])
    if not rows:
        pytest.skip("packaging/vulnerabilities.toml has no [[cve]] row: the lock carries every fix it knows of")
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


def glibc_changelog_cves(bom, folder):
    """{CVE: the first version naming it} of the changelog of the C library
    that the SBOM names, in the complete source beside the package, for the
    carried upstream version; None where the program carries none."""
    if "glibc" not in sources_of(bom):
        return None
    [(version, library)] = sources_of(bom)["glibc"]
    [debian_tar] = [r["url"] for r in library["externalReferences"]
                    if r["type"] == "source-distribution" and r["url"].endswith(".debian.tar.xz")]
    shipped = folder / debian_tar if (folder / debian_tar).exists() else folder / "c-library-source" / debian_tar
    with tarfile.open(fileobj=lzma.open(shipped)) as archive:
        changelog = archive.extractfile("debian/changelog").read().decode()
    return changelog_cves(changelog, "glibc", version.split("-")[0])


def installed_changelog_cves(source):
    """The CVEs that the Debian changelog of `source` names, as a package of
    it installed here ships it (a release machine has the compilers'
    sources installed); None where none is."""
    listed = subprocess.run(["dpkg-query", "-W", "-f", "${Package}\t${source:Package}\n"], capture_output=True,
                            text=True).stdout
    for line in listed.splitlines():
        name, _, of = line.partition("\t")
        path = pathlib.Path(f"/usr/share/doc/{name}/changelog.Debian.gz")
        if of == source and path.is_file():
            return set(re.findall(r"CVE-[0-9]{4}-[0-9]+", gzip.decompress(path.read_bytes()).decode()))
    return None


# An affected version's status, by the statement's state.
STATUS = {"resolved": "unaffected", "resolved_with_pedigree": "unaffected", "not_affected": "unaffected",
          "false_positive": "unaffected", "exploitable": "affected", "in_triage": "unknown"}


def test_each_affected_version_has_the_status_of_its_statement(vex):
    for statement in vex["vulnerabilities"]:
        state = statement["analysis"]["state"]
        statuses = {v["status"] for a in statement["affects"] for v in a.get("versions", [])}
        assert statuses == {STATUS[state]}, f"{statement['bom-ref']}: {state}, but its versions are {statuses}"


def test_no_statement_that_the_facts_do_not_call_for(vex, bom, vexed):
    """The C library's statements are its changelog's CVEs, resolved, and
    the table's rows; every other source's are the table's rows, or
    resolved; the program's own code's, the [[generated]] rows'."""
    table = tomllib.loads((SOURCE_DIR / "packaging" / "vulnerabilities.toml").read_text())
    rows = {(r["id"], r["source"]) for r in table.get("cve", [])}
    generated = {r["id"] for r in table.get("generated", [])}
    changelog = glibc_changelog_cves(bom, vexed[0].parent)
    for statement in vex["vulnerabilities"]:
        source, state = statement_source(statement), statement["analysis"]["state"]
        key = (statement["id"], source)
        if source == "xyz":
            assert statement["id"] in generated, f"{statement['bom-ref']}: no [[generated]] row names it"
        elif key not in rows:
            assert state == "resolved", f"{statement['bom-ref']}: {state}, and no row of the table names it"
            named = changelog if source == "glibc" else installed_changelog_cves(source)
            if named is None:
                continue
            assert statement["id"] in named, \
                f"{statement['bom-ref']}: resolved, but the Debian changelog of {source} does not name it"


def test_every_cve_of_the_c_librarys_changelog_is_resolved(vex, bom, vexed):
    expected = glibc_changelog_cves(bom, vexed[0].parent)
    if expected is None:
        pytest.skip("the program carries no C library of Debian's")
    assert len(expected) >= 22, "fewer CVEs in the changelog of glibc 2.36 than deb12u14's entries name"
    resolved = {s["id"]: s["analysis"] for s in vex["vulnerabilities"]
                if statement_source(s) == "glibc" and s["analysis"]["state"] == "resolved"}
    assert sorted(resolved) == sorted(expected)
    for cve, first in expected.items():
        assert f"Mended in Debian's glibc {first}," in resolved[cve]["detail"], cve
