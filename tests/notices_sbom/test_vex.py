# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

import gzip
import io
import subprocess
import tarfile
import textwrap
import urllib.parse

import pytest

from notices_sbom import components
from notices_sbom import debian_facts
from notices_sbom import link_map
from notices_sbom import model
from notices_sbom import sbom
from notices_sbom import table as tables
from notices_sbom import vex
from notices_sbom import UnknownText


def linked_file(bom_ref, purl):
    return model.LinkedFile(bom_ref=bom_ref, name="", purl=purl, version="", hashes=[], archive=True, licence="")


def linked_component(**fields):
    """A linked component's facts: those given, the rest empty."""
    empty = {"bom_ref": "", "name": "", "group": "", "version": "", "description": "", "cpe": "", "source": "",
             "source_version": "", "source_purl": "", "built_in": [], "packages": [], "licence": "",
             "copyright": [], "declared": "", "manufacturer": "", "website": "", "source_files": [], "files": []}
    return model.LinkedComponent(**{**empty, **fields})


def facts_of(components, vulnerabilities=()):
    return model.Facts(components=components, edges={}, program_licence="", built_using="", tools=[],
                       dpkg_query="", python="", vulnerabilities=list(vulnerabilities))

GLOB = """
[[cve]]
id = "CVE-2026-126765"
source = "glibc"
mended_in = "2.36-9+deb12u15"
fault = "A double free in glob."
files = ["posix/glob.c"]
members = '^glob\\.o$'
functions = ["glob"]
state = "not_affected"
justification = "code_not_present"
reasoning = "The programs never expand patterns."
"""

CHANGELOG = """\
glibc (2.36-9+deb12u14) bookworm; urgency=medium

  * Fix CVE-2026-0861 and, again, CVE-2023-4911.

 -- A Maintainer <a@example.org>  Mon, 27 Apr 2026 22:14:33 +0200

glibc (2.36-9+deb12u3) bookworm-security; urgency=medium

  * Fix CVE-2023-4911 in ld.so.

 -- A Maintainer <a@example.org>  Sat, 30 Sep 2023 10:31:05 +0200

glibc (2.35-1) unstable; urgency=medium

  * Fix CVE-2022-1234, of an older upstream version.

 -- A Maintainer <a@example.org>  Sat, 01 Jan 2022 10:31:05 +0200
"""


def table_of(tmp_path, text):
    (tmp_path / "vulnerabilities.toml").write_text(text)
    return vex.load(tmp_path / "vulnerabilities.toml")


@pytest.mark.parametrize("change, error", [
    (("state = \"not_affected\"", "state = \"fixed\""), "state 'fixed' is none of"),
    (("justification = \"code_not_present\"", "justification = \"protected_at_runtime\""),
     "justification 'protected_at_runtime' is none of the ones the build checks"),
    (("members = '^glob\\.o$'\nfunctions = [\"glob\"]\n", ""), "with neither members nor functions"),
    (("justification = \"code_not_present\"", "justification = \"requires_environment\""),
     "environment '' is none that the packages are checked for"),
    (("state = \"not_affected\"", "state = \"in_triage\""), "in_triage needs a response"),
    (("members = '^glob\\.o$'", "members = '^glob('"), "members is not a regular expression"),
    (("reasoning =", "reason ="), "has no field reason"),
    (("id = \"CVE-2026-126765\"", "id = \"GHSA-1234\""), "GHSA-1234: not a CVE ID"),
    (("[[cve]]", "[[cves]]"), "no such table as cves"),
])
def test_the_table_refuses_an_entry_that_the_build_cannot_check(tmp_path, change, error):
    text = GLOB.replace(*change)
    assert text != GLOB
    with pytest.raises(vex.VexError, match=error.replace("(", r"\(").replace("[", r"\[")):
        table_of(tmp_path, text)


def test_the_table_refuses_a_second_row_for_one_cve_and_source(tmp_path):
    with pytest.raises(vex.VexError, match="a second row for glibc"):
        table_of(tmp_path, GLOB + GLOB)


def test_the_changelog_gives_each_cve_the_first_version_that_names_it():
    assert vex.changelog_cves(CHANGELOG, "changelog", upto="2.36-9+deb12u14", upstream="2.36") == {
        "CVE-2026-0861": "2.36-9+deb12u14", "CVE-2023-4911": "2.36-9+deb12u3"}
    # Newer versions' entries alone.
    assert vex.changelog_cves(CHANGELOG, "changelog", after="2.36-9+deb12u3") == {
        "CVE-2026-0861": "2.36-9+deb12u14", "CVE-2023-4911": "2.36-9+deb12u14"}
    assert vex.changelog_cves(CHANGELOG, "changelog", upto="2.36-9+deb12u3", upstream="2.36") == {
        "CVE-2023-4911": "2.36-9+deb12u3"}


@pytest.mark.parametrize("text", ["not a changelog\n", CHANGELOG + "\nsomething after the last entry\n", ""])
def test_a_changelog_that_is_not_one_fails(text):
    with pytest.raises(UnknownText, match="changelog"):
        vex.changelog_cves(text, "the changelog")


@pytest.fixture
def link(tmp_path):
    """A link of glibc 2.36-9+deb12u14's libc.a, from a sysroot whose
    libc6-dev ships CHANGELOG: the link map, nm's symbols and the facts
    that the notices step gives the VEX."""
    doc = tmp_path / "usr/share/doc/libc6-dev"
    doc.mkdir(parents=True)
    (doc / "changelog.Debian.gz").write_bytes(gzip.compress(CHANGELOG.encode()))
    package = debian_facts.Package("libc6-dev", "amd64", "2.36-9+deb12u14", "glibc", "2.36-9+deb12u14", (),
                                   str(tmp_path))
    archive = f"{tmp_path}/usr/lib/x86_64-linux-gnu/libc.a"

    def make(members, defined=()):
        linked = [link_map.Member(archive, m, "main.o", "x") for m in members]
        component = components.Component(tables.ComponentEntry("GNU C Library", "", "", "",
                                                               tables.Upstream("glibc", "glibc")))
        component.files = [components.LinkedFile(archive, package, linked)]
        the_map = link_map.LinkMap(["main.o"], linked, [])
        symbols = sbom.Symbols({f: {archive} for f in defined}, {}, {},
                               {archive: {"glob.o", "printf.o", *members}})
        facts = facts_of([linked_component(bom_ref="pkg:deb/debian/glibc@2.36-9%2Bdeb12u14?arch=source",
                                           description="GNU C Library", built_in=["glibc", "2.36-9+deb12u14"],
                                           source="glibc", source_version="2.36-9+deb12u14",
                                           files=[linked_file("pkg:deb/debian/libc6-dev#libc.a", "pkg:deb/x")])])
        return lambda table, lines=(): vex.statements(facts, [component], table, the_map, symbols, "bin/xyz",
                                                      lambda: list(lines))
    return make


def test_a_link_without_the_code_gets_resolved_and_checked_statements(tmp_path, link):
    found = {s["id"]: s for s in link(["printf.o"])(table_of(tmp_path, GLOB))}
    assert sorted(found) == ["CVE-2023-4911", "CVE-2026-0861", "CVE-2026-126765"]
    assert found["CVE-2023-4911"]["state"] == "resolved"
    assert "Mended in Debian's glibc 2.36-9+deb12u3," in found["CVE-2023-4911"]["detail"]
    glob = found["CVE-2026-126765"]
    assert (glob["state"], glob["justification"]) == ("not_affected", "code_not_present")
    assert "shows none of glob.o linked" in glob["detail"] and "none of glob defined" in glob["detail"]
    assert glob["refs"] == ["pkg:deb/debian/glibc@2.36-9%2Bdeb12u14?arch=source", "pkg:deb/debian/libc6-dev#libc.a"]


@pytest.mark.parametrize("members, defined, found", [
    (["glob.o"], (), "but the link has libc.a(glob.o)"),
    (["printf.o"], ("glob",), "but the link has glob defined in libc.a"),
])
def test_a_link_that_has_the_code_refutes_the_claim(tmp_path, link, members, defined, found):
    with pytest.raises(vex.VexError, match=r"CVE-2026-126765: .*code_not_present.*" + found.replace("(", r"\(")
                       .replace(")", r"\)")):
        link(members, defined)(table_of(tmp_path, GLOB))


# A CVE that no Debian version mends yet: the row has no mended_in.
OPEN = GLOB.replace('mended_in = "2.36-9+deb12u15"\n', "")


def test_a_cve_that_no_version_mends_yet_gets_a_checked_statement(tmp_path, link):
    found = {s["id"]: s for s in link(["printf.o"])(table_of(tmp_path, OPEN))}
    glob = found["CVE-2026-126765"]
    assert (glob["state"], glob["justification"], glob["version"]) == \
        ("not_affected", "code_not_present", "2.36-9+deb12u14")
    assert "No Debian version of glibc mends it yet; the program carries 2.36-9+deb12u14." in glob["detail"]
    with pytest.raises(vex.VexError, match=r"CVE-2026-126765: .*code_not_present.*libc\.a\(glob\.o\)"):
        link(["glob.o"])(table_of(tmp_path, OPEN))


def test_an_exploitable_cve_that_no_version_mends_says_what_a_user_can_do(tmp_path, link):
    row = OPEN.replace('state = "not_affected"\njustification = "code_not_present"\n',
                       'state = "exploitable"\nresponse = ["workaround_available"]\n'
                       'recommendation = "Give the program no input from a source you do not trust."\n')
    glob = {s["id"]: s for s in link(["glob.o"])(table_of(tmp_path, row))}["CVE-2026-126765"]
    assert (glob["state"], glob["response"]) == ("exploitable", ["workaround_available"])
    assert glob["recommendation"] == "Give the program no input from a source you do not trust."


@pytest.mark.parametrize("change, error", [
    # A row for a CVE that the linked version mends.
    (("CVE-2026-126765", "CVE-2026-0861"), "CVE-2026-0861: glibc 2.36-9\\+deb12u14, which the program links, "
                                          "mends it .* can go"),
    (("2.36-9+deb12u15", "2.36-9+deb12u2"), "links glibc 2.36-9\\+deb12u14, which mends it"),
])
def test_a_row_that_the_linked_version_mends_fails(tmp_path, link, change, error):
    with pytest.raises(vex.VexError, match=error):
        link(["printf.o"])(table_of(tmp_path, GLOB.replace(*change)))


def test_a_linked_source_that_the_table_says_is_not_linked_fails(tmp_path, link):
    table = table_of(tmp_path, GLOB + '[[not_linked]]\nsource = "glibc"\nwhy = "headers"\n')
    with pytest.raises(vex.VexError, match="says no program links code of"):
        link(["printf.o"])(table)


def tar_with(path, mode):
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w:gz") as archive:
        member = tarfile.TarInfo(f"xyz-1.0-linux-x86_64/{path}")
        member.mode, member.size = mode, 4
        archive.addfile(member, io.BytesIO(b"\x7fELF"))
    return data.getvalue()


def deb_with(tmp_path, mode, scripts=()):
    root = tmp_path / "deb"
    (root / "DEBIAN").mkdir(parents=True)
    (root / "DEBIAN/control").write_text(textwrap.dedent("""\
        Package: xyz
        Version: 1.0-1
        Architecture: amd64
        Maintainer: the xyz authors <xyz@example.org>
        Description: a test
        """))
    for script in scripts:
        (root / "DEBIAN" / script).write_text("#!/bin/sh\nchmod u+s /usr/bin/xyz\n")
        (root / "DEBIAN" / script).chmod(0o755)
    (root / "usr/bin").mkdir(parents=True)
    (root / "usr/bin/xyz").write_bytes(b"\x7fELF")
    # Debian's modes, whatever the umask: dpkg-deb refuses others.
    for path in [root, *root.rglob("*")]:
        if path.is_dir():
            path.chmod(0o755)
    (root / "DEBIAN/control").chmod(0o644)
    (root / "usr/bin/xyz").chmod(mode)
    subprocess.run(["dpkg-deb", "--root-owner-group", "-b", str(root), str(tmp_path / "xyz_1.0-1_amd64.deb")],
                   check=True, capture_output=True)
    return tmp_path / "xyz_1.0-1_amd64.deb"


@pytest.mark.parametrize("make, faults", [
    (lambda tmp: ("tar", 0o755), []),
    (lambda tmp: ("tar", 0o4755), ["bin/xyz with mode 4755"]),
    (lambda tmp: ("tar", 0o2755), ["bin/xyz with mode 2755"]),
    (lambda tmp: deb_with(tmp, 0o755), []),
    (lambda tmp: deb_with(tmp, 0o755, ["postinst"]), ["the maintainer script postinst"]),
])
def test_what_would_start_the_program_with_at_secure_is_found(tmp_path, make, faults):
    made = make(tmp_path)
    if isinstance(made, tuple):
        package = tmp_path / "xyz-1.0-linux-x86_64.tar.gz"
        package.write_bytes(tar_with("bin/xyz", made[1]))
        program = "bin/xyz"
    else:
        package, program = made, "usr/bin/xyz"
    assert vex.set_id_faults(package, program, sbom.package_files(package)[program][0]) == faults


def test_a_bom_link_gives_the_bom_ref_back_when_decoded():
    ref = "pkg:deb/debian/mingw-w64@10.0.0-3?arch=source&distro=debian-12#mingw-w64-crt"
    link = vex.bom_link("urn:uuid:106a4b15-60d9-5246-beed-a8383828798f", ref)
    assert link.startswith("urn:cdx:106a4b15-60d9-5246-beed-a8383828798f/1#pkg:deb/debian/mingw-w64@")
    assert link.count("#") == 1
    assert urllib.parse.unquote(link.split("#", 1)[1]) == ref


def test_a_changelog_without_the_carried_version_fails(tmp_path):
    doc = tmp_path / "usr/share/doc/libc6-dev"
    doc.mkdir(parents=True)
    (doc / "changelog.Debian.gz").write_bytes(gzip.compress(CHANGELOG.encode()))
    package = debian_facts.Package("libc6-dev", "amd64", "2.36-9+deb12u5", "glibc", "2.36-9+deb12u5", (),
                                   str(tmp_path))
    with pytest.raises(vex.VexError, match="has no entry for 2.36-9\\+deb12u5, the version that the program carries"):
        vex.installed_changelog("glibc", "2.36-9+deb12u5", [package])


def test_a_linked_source_of_no_statement_is_named_as_read():
    """mingw-w64's changelog names no CVE, and no row concerns it: the
    VEX still says that it was read, of both its components (winpthreads
    and the runtime) and their files."""
    def component(source, version, bom_ref=""):
        return linked_component(bom_ref=bom_ref or f"pkg:deb/debian/{source}@{version}?arch=source",
                                built_in=[source, version], source=source, source_version=version,
                                files=[linked_file(f"pkg:deb/debian/{source}-dev#lib.a", "pkg:deb/x"),
                                       linked_file("no purl", "")])
    crt = component("mingw-w64", "10.0.0-3", "pkg:deb/debian/mingw-w64@10.0.0-3?arch=source#crt")
    facts = facts_of([component("glibc", "2.36-9+deb12u14"), component("mingw-w64", "10.0.0-3"), crt])
    stated = [{"source": "glibc", "version": "2.36-9+deb12u14"}]
    assert vex.quiet_sources(facts, [None, None, None], stated) == [
        {"source": "mingw-w64", "version": "10.0.0-3",
         "refs": ["pkg:deb/debian/mingw-w64@10.0.0-3?arch=source", "pkg:deb/debian/mingw-w64-dev#lib.a",
                  "pkg:deb/debian/mingw-w64@10.0.0-3?arch=source#crt", "pkg:deb/debian/mingw-w64-dev#lib.a"]}]


@pytest.mark.parametrize("state, status", [("resolved", "unaffected"), ("not_affected", "unaffected"),
                                           ("exploitable", "affected"), ("in_triage", "unknown")])
def test_each_affected_version_is_its_components_in_the_status_of_the_state(state, status):
    """The library component has the upstream version, its file the
    Debian package's: each statement gives each its own."""
    library, file = "pkg:deb/debian/glibc@2.36-9?arch=source", "pkg:deb/debian/libc6-dev@2.36-9#libc.a"
    sbom_doc = {"serialNumber": "urn:uuid:106a4b15-60d9-5246-beed-a8383828798f",
                "components": [{"bom-ref": "xyz-1-linux-x86_64/bin/xyz", "type": "application", "version": "1"},
                               {"bom-ref": library, "type": "library", "version": "2.36",
                                "components": [{"bom-ref": file, "type": "file", "version": "2.36-9"}]}],
                "metadata": {"component": {"type": "application", "bom-ref": "xyz", "name": "xyz", "version": "1",
                                           "purl": "pkg:generic/xyz@1", "hashes": []}}}
    statement = {"id": "CVE-2026-0001", "source": "glibc", "version": "2.36-9", "refs": [library, file],
                 "state": state, "detail": "A fault.", "response": ["update"], "recommendation": "Update."}

    class Release:
        vendor = "the xyz authors"
    own = {**statement, "source": "xyz", "refs": ["program"]}
    made = vex.document(facts_of([], vulnerabilities=[statement, own]), sbom_doc,
                        "xyz-1-linux-x86_64.tar.gz", "bin/xyz", 0o755, Release, {"name": "the xyz authors"},
                        "2026-12-21T00:00:00Z", {})
    assert [a["versions"] for a in made["vulnerabilities"][0]["affects"]] == [
        [{"version": "2.36", "status": status}], [{"version": "2.36-9", "status": status}]]
    # A statement on the program's own code is of the program's component.
    [affected] = made["vulnerabilities"][1]["affects"]
    assert affected["ref"].endswith("#xyz-1-linux-x86_64/bin/xyz") and affected["versions"] == [
        {"version": "1", "status": status}]


GCC_CHANGELOG = """\
gcc-12 (12.2.0-14+deb12u1) bookworm; urgency=medium

  * Fix CVE-2023-4039, the stack protector on AArch64.

 -- Test <test@example.org>  Mon, 11 Sep 2023 00:00:00 +0000

gcc-12 (12.2.0-14) unstable; urgency=medium

  * Made by the test.

 -- Test <test@example.org>  Mon, 09 Jan 2023 00:00:00 +0000
"""
GENERATED = """
[[generated]]
id = "CVE-2023-4039"
source = "gcc-12"
mended_in = "12.2.0-14+deb12u1"
fault = "The stack protector leaves dynamically-sized locals unguarded."
processors = ["aarch64"]
construct = "dynamically-sized local variable"
instructions = '\\s(sub|add)\\s+sp, sp, [xw][0-9]+|\\smov\\s+sp, x[0-9]+'
reasoning = "The program's own code has none."
"""
OWN = [link_map.Section(".text.startup", 0x14da0, 8, "/tmp/cc.ltrans0.ltrans.o")]
PLAIN = ["   14da0:\tstp\tx29, x30, [sp, #-48]!", "   14da4:\tmov\tx29, sp"]


@pytest.mark.parametrize("version, processor, lines, table, found", [
    # The compiler before the fix, for AArch64: the code is checked.
    ("12.2.0-14", "aarch64", PLAIN, GENERATED,
     "not_affected: objdump shows none of the 2 instructions of the program's own code (.text.startup of "
     "the link-time optimised code) to be one that a dynamically-sized local variable compiles to"),
    ("12.2.0-14", "aarch64", [*PLAIN, "   14da8:\tsub\tsp, sp, x4"], GENERATED,
     "VexError: CVE-2023-4039: packaging/vulnerabilities.toml says that the program's own code has no "
     "dynamically-sized local variable, but objdump shows 14da8:\tsub\tsp, sp, x4 in it"),
    ("12.2.0-14", "aarch64", [], GENERATED, "VexError: CVE-2023-4039: the map places none of the program's own "
                                           "code in it: there is nothing to check the claim on"),
    # Another target's code has no such fault.
    ("12.2.0-14", "armv7l", PLAIN, GENERATED,
     "not_affected: It lies in the code that GCC generates for aarch64; the program's own code is compiled for "
     "armv7l"),
    # The compiler with the fix.
    ("12.2.0-14+deb12u1", "aarch64", PLAIN, GENERATED,
     "resolved: Mended in Debian's gcc-12 12.2.0-14+deb12u1. The program's own code was compiled by g++-12 "
     "12.2.0-14+deb12u1, built from gcc-12 12.2.0-14+deb12u1, which has that change"),
    # A CVE that a newer GCC mends, on which the table is silent.
    ("12.2.0-14", "x86_64", PLAIN, "", "VexError: CVE-2023-4039: gcc-12 mends them after 12.2.0-14, which g++-12 "
                                       "12.2.0-14 is built from"),
])
def test_the_program_code_gets_a_statement_for_its_compilers_faults(tmp_path, version, processor, lines, table,
                                                                    found):
    doc = tmp_path / "usr/share/doc/g++-12"
    doc.mkdir(parents=True)
    (doc / "changelog.Debian.gz").write_bytes(gzip.compress(GCC_CHANGELOG.encode()))
    compiler = debian_facts.Package("g++-12", "amd64", version, "gcc-12", version, (), str(tmp_path))
    try:
        [statement] = vex.compiled_statements(table_of(tmp_path, table), compiler, processor, OWN, lines)
        assert statement["refs"] == ["program"] and statement["source"] == "xyz"
        state, said = statement["state"], statement["detail"]
    except vex.VexError as error:
        state, said = "VexError", str(error)
    assert (state, found.split(": ", 1)[1] in said) == (found.split(": ", 1)[0], True), said


CATALOGUE = """
[[cve]]
id = "CVE-2026-136270"
source = "glibc"
mended_in = "2.36-9+deb12u15"
fault = "OUTPUT_CHARSET under AT_SECURE."
files = ["intl/dcigettext.c"]
members = '^(dcigettext|dl-support)\\.o$'
unreached = ["setlocale", "bindtextdomain"]
state = "not_affected"
justification = "code_not_reachable"
reasoning = "No catalogue in the C locale."
"""
MAIN = ["0000000000401000 <main>:", "  401000:\tcall   401100 <_ZNSolsEd>"]
BINDING = ["0000000000482230 <__bindtextdomain>:", "  48223e:\tje     482245 <__bindtextdomain+0x15>"]


@pytest.mark.parametrize("lines, found", [
    ([*MAIN, *BINDING], "not_affected: The link map of bin/xyz shows dcigettext.o, dl-support.o linked. objdump "
                        "shows no instruction of bin/xyz that calls setlocale, bindtextdomain."),
    ([*MAIN, "  401005:\tcall   4012a0 <setlocale>", *BINDING],
     "VexError: CVE-2026-136270: packaging/vulnerabilities.toml says that bin/xyz never calls setlocale, "
     "bindtextdomain (code_not_reachable), but objdump shows 401005:\tcall   4012a0 <setlocale> (in main)"),
    # The C library's alias is the same function.
    (["0000000000401000 <main>:", "  401005:\tbl\t7cf70 <__bindtextdomain>"],
     "VexError: CVE-2026-136270: packaging/vulnerabilities.toml says"),
    ([], "VexError: CVE-2026-136270: no disassembly of bin/xyz"),
])
def test_a_call_on_the_path_to_the_fault_refutes_code_not_reachable(tmp_path, link, lines, found):
    try:
        statement = {s["id"]: s for s in link(["printf.o", "dcigettext.o", "dl-support.o"])(
            table_of(tmp_path, CATALOGUE), lines)}["CVE-2026-136270"]
        assert statement["justification"] == "code_not_reachable"
        state, said = statement["state"], statement["detail"]
    except vex.VexError as error:
        state, said = "VexError", str(error)
    assert (state, found.split(": ", 1)[1] in said) == (found.split(": ", 1)[0], True), said
