# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The VEX of a package: a CycloneDX 1.6 document, beside its SBOM, that
says for each CVE that Debian has mended in the code a program carries
whether the program is affected. Its statements refer to the SBOM's
components by BOM-Link, so that a scanner that reads both matches each
statement to the component it found the CVE in.

  resolved      each CVE that the Debian changelog of a linked source
                version names, in the entries of its upstream version up
                to the linked one: mended in the version that first names
                it. A scanner that matches the component's CPE alone
                reports these; one that matches the purl does not.
  not_affected  each row of packaging/vulnerabilities.toml for a source
                that the program links, a CVE that a newer version mends,
                checked against the link and the package.

packaging/vulnerabilities.toml
==============================

[[not_linked]]  a Debian source package of which no program links code
  source        (the kernel's headers): its CVEs need no statement. The
  why           build fails if a linked file comes from it.

[[cve]]         a CVE that a newer version of a linked source mends, or
                that no version mends yet
  id            "CVE-<year>-<number>"
  source        the Debian source package whose code has the fault
  mended_in     the Debian version whose changelog first names it; left
                out where none does yet (Debian's security tracker lists
                it as open): the vex stage then fails once a newer version
                in the archive names it, so that the lock moves or the row
                names that version
  fault         what is wrong, as the changelog says it
  files         the source files where it lies
  members       a regular expression over the names of the archive
                members and object files that hold the fault
  functions     the functions where it lies, as nm names them
  state         not_affected, exploitable or in_triage
  justification (not_affected) code_not_present: the build fails if a
                linked file's name matches `members` or a linked file
                defines one of `functions`, which are not both empty;
                code_not_reachable, with
  unreached     the functions on every path to the fault: the build
                fails if an instruction of the linked program calls one
                (objdump); `members` are those that the link shows;
                requires_environment, with
  environment   AT_SECURE: the program runs set-user-ID, set-group-ID or
                with file capabilities. The VEX fails if a package
                installs it so, or has a maintainer script.
  response,     (exploitable, in_triage) CycloneDX's responses, and what
  recommendation a user is to do
  reasoning     why, as the statement's detail says it, with what the
                checks found

[[generated]]   a CVE whose fault lies in the code that a compiler
                generates: a statement on the program's own code
  id, source    the CVE, and the compiler's GCC source (gcc-12)
  mended_in     the Debian version of that source that mends it
  fault         what is wrong
  processors    the targets whose generated code can have it; none where
                the fault is in GCC's runtime libraries alone
  construct     what in the program's code the fault needs
  instructions  a regular expression over objdump's lines that the
                construct compiles to: the build fails if the program's
                own code, as the link map places it, has one
  reasoning     why the program's code has no such construct
  The statement is resolved where the compiler's GCC version has the
  fix, not_affected (code_not_present) where the target is not among
  `processors`, or else after the check. Every CVE that a newer version of
  the compiler's GCC source mends needs a row.

A row for a CVE that the linked version mends fails the build: the
changelog gives it a statement of its own then, and the row goes.
"""

import dataclasses
import gzip
import os.path
import re
import tomllib
import urllib.parse

from debian.changelog import Changelog, ChangelogParseError
from debian.debian_support import Version

from . import debian_facts
from . import link_map
from . import UnknownText

CVE = re.compile(r"CVE-[0-9]{4}-[0-9]{4,}")
STATES = {"not_affected", "exploitable", "in_triage"}
JUSTIFICATIONS = {"code_not_present", "code_not_reachable", "requires_environment"}
ENVIRONMENTS = {"AT_SECURE"}
RESPONSES = {"can_not_fix", "will_not_fix", "update", "rollback", "workaround_available"}


class VexError(Exception):
    """A claim that the link or a package disproves, or a table entry that
    is not one: the message names the CVE and what was found."""


@dataclasses.dataclass(frozen=True)
class NotLinked:
    source: str
    why: str


@dataclasses.dataclass(frozen=True)
class Row:
    id: str
    source: str
    fault: str
    files: tuple
    state: str
    reasoning: str
    # Empty where no Debian version mends it yet.
    mended_in: str = ""
    members: str = ""
    functions: tuple = ()
    unreached: tuple = ()
    justification: str = ""
    environment: str = ""
    response: tuple = ()
    recommendation: str = ""


@dataclasses.dataclass(frozen=True)
class Generated:
    """A CVE whose fault lies in the code that a compiler generates."""
    id: str
    source: str
    mended_in: str
    fault: str
    processors: tuple
    reasoning: str
    construct: str = ""
    instructions: str = ""


@dataclasses.dataclass(frozen=True)
class Table:
    rows: tuple
    not_linked: tuple
    generated: tuple = ()

    def row(self, cve, source):
        return next((r for r in self.rows if (r.id, r.source) == (cve, source)), None)

    def generated_row(self, cve, source):
        return next((r for r in self.generated if (r.id, r.source) == (cve, source)), None)


def fields_of(entry, kind, cls, where):
    known = {f.name for f in dataclasses.fields(cls)}
    unknown = sorted(set(entry) - known)
    if unknown:
        raise VexError(f"{where}: a [[{kind}]] has no field {', '.join(unknown)}")
    missing = [f.name for f in dataclasses.fields(cls)
               if f.default is dataclasses.MISSING and f.name not in entry]
    if missing:
        raise VexError(f"{where}: a [[{kind}]] lacks {', '.join(missing)}: {entry}")
    return {k: tuple(v) if isinstance(v, list) else v for k, v in entry.items()}


def regular_expression(where, field, text):
    try:
        re.compile(text)
    except re.error as error:
        raise VexError(f"{where}: {field} is not a regular expression ({error})") from None


def load(path):
    with open(path, "rb") as file:
        data = tomllib.load(file)
    unknown = sorted(set(data) - {"cve", "not_linked", "generated"})
    if unknown:
        raise VexError(f"{path}: no such table as {', '.join(unknown)}")
    not_linked = tuple(NotLinked(**fields_of(e, "not_linked", NotLinked, path))
                       for e in data.get("not_linked", []))
    rows = []
    for entry in data.get("cve", []):
        row = Row(**fields_of(entry, "cve", Row, path))
        where = f"{path}: {row.id}"
        if not CVE.fullmatch(row.id):
            raise VexError(f"{where}: not a CVE ID")
        if (row.id, row.source) in {(r.id, r.source) for r in rows}:
            raise VexError(f"{where}: a second row for {row.source}")
        if row.state not in STATES:
            raise VexError(f"{where}: state {row.state!r} is none of {sorted(STATES)}")
        if row.state == "not_affected":
            if row.justification not in JUSTIFICATIONS:
                raise VexError(f"{where}: justification {row.justification!r} is none of the ones "
                               f"the build checks, {sorted(JUSTIFICATIONS)}")
            if row.justification == "code_not_present" and not (row.members or row.functions):
                raise VexError(f"{where}: code_not_present, with neither members nor functions to "
                               f"look for in the link")
            if row.justification == "code_not_reachable" and not row.unreached:
                raise VexError(f"{where}: code_not_reachable, with no function (unreached) that the "
                               f"program must not call")
            if row.justification == "requires_environment" and row.environment not in ENVIRONMENTS:
                raise VexError(f"{where}: environment {row.environment!r} is none that the packages "
                               f"are checked for, {sorted(ENVIRONMENTS)}")
        elif not row.recommendation or not set(row.response) <= RESPONSES or not row.response:
            raise VexError(f"{where}: {row.state} needs a response ({sorted(RESPONSES)}) and a "
                           f"recommendation")
        regular_expression(where, "members", row.members)
        rows.append(row)
    generated = []
    for entry in data.get("generated", []):
        row = Generated(**fields_of(entry, "generated", Generated, path))
        where = f"{path}: [[generated]] {row.id}"
        if not CVE.fullmatch(row.id):
            raise VexError(f"{where}: not a CVE ID")
        if row.processors and not (row.construct and row.instructions):
            raise VexError(f"{where}: a fault in the code generated for {', '.join(row.processors)} needs the "
                           f"construct it comes from and the instructions that show it")
        regular_expression(where, "instructions", row.instructions)
        generated.append(row)
    return Table(tuple(rows), not_linked, tuple(generated))


def changelog_cves(text, where, after=None, upto=None, upstream=None):
    """{CVE: the lowest version whose entry names it} over the entries of a
    Debian changelog above `after` and up to `upto`, and, where given, of
    that upstream version alone. Text that is not a changelog fails."""
    try:
        changelog = Changelog(text, strict=True)
    except ChangelogParseError as error:
        raise UnknownText(f"{where}: not a Debian changelog ({error})") from None
    if not len(changelog):
        raise UnknownText(f"{where}: a changelog with no entry")
    found = {}
    for block in changelog:
        version = block.version
        if (after and version <= Version(after)) or (upto and version > Version(upto)) or \
                (upstream and version.upstream_version != upstream):
            continue
        for cve in CVE.findall("\n".join(block.changes())):
            if cve not in found or version < found[cve]:
                found[cve] = version
    return {cve: str(version) for cve, version in found.items()}


def installed_changelog(source, version, packages):
    """The changelog of `source` up to `version`: from a package of that
    version among `packages` (a sysroot's or the system's,
    debian_facts.Package), or else from the package of it that dpkg has
    installed at that version or the lowest newer one, whose changelog
    holds every entry of the older. It must have an entry for `version`."""
    paths = [debian_facts.changelog_path(p.name, p.root) for p in packages
             if (p.source, p.source_version) == (source, version)]
    if not any(map(os.path.isfile, paths)):
        listing = debian_facts.dpkg_query("-W", "-f", "${Package}\t${source:Package}\t${source:Version}\n")
        installed = [line.split("\t") for line in listing.splitlines()]
        installed = sorted((Version(v), name) for name, s, v in installed if s == source and Version(v) >= Version(version))
        paths += [debian_facts.changelog_path(name) for _, name in installed]
    for path in paths:
        if os.path.isfile(path):
            text = gzip.decompress(open(path, "rb").read()).decode("utf-8")
            if not re.search(rf"^{re.escape(source)} \({re.escape(version)}\) ", text, re.M):
                raise VexError(f"{path}: the changelog of {source} has no entry for {version}, the version "
                               f"that the program carries")
            return path, text
    raise VexError(f"no changelog of {source} {version}: no package of it here, of that version or newer, "
                   f"ships /usr/share/doc/<package>/changelog.Debian.gz (tried {', '.join(paths) or 'none'})")


def linked_version(component):
    """(source, version) whose code the component carries."""
    return tuple(component.built_in) if component.built_in else None


def linked_sources(facts, linked):
    """{(Debian source, version): [(component, its facts), ...]} of the
    link: the source whose code each component carries, and the one that
    built it. A source may build several components (mingw-w64 its runtime
    and winpthreads)."""
    sources = {}
    for component, c in zip(linked, facts.components):
        for s in dict.fromkeys((linked_version(c), (c.source, c.source_version) if c.source else None)):
            if s:
                sources.setdefault(s, []).append((component, c))
    return sources


def refs_of(group):
    """The bom-refs that a statement on a source's components points at:
    each library and each of its files that has a purl."""
    return [ref for _, c in group for ref in [c.bom_ref, *(f.bom_ref for f in c.files if f.purl)]]


def statements(facts, linked, table, the_map, symbols, program, disassembly=lambda: []):
    """The statements of one link, each checked against it: a list of
    dicts, in the components' facts, from which each package's VEX is
    written. `disassembly()` gives objdump's lines of the whole linked
    program, for the claims that the program calls no such function."""
    out = []
    sources = linked_sources(facts, linked)
    for entry in table.not_linked:
        for (source, version), group in sources.items():
            if source == entry.source:
                raise VexError(f"{group[0][1].description} comes from {source} {version}, which "
                               f"packaging/vulnerabilities.toml says no program links code of")
    for (source, version), group in sources.items():
        refs = refs_of(group)
        files = [f for component, _ in group for f in component.files]
        path, text = installed_changelog(source, version, [p for component, _ in group for p in component.packages])
        mended = changelog_cves(text, path, upto=version, upstream=Version(version).upstream_version)
        for cve, first in sorted(mended.items()):
            if table.row(cve, source):
                raise VexError(f"{cve}: {source} {version}, which the program links, mends it (its "
                               f"changelog names it under {first}): its row in "
                               f"packaging/vulnerabilities.toml can go")
            out.append({"id": cve, "source": source, "version": version, "refs": refs, "state": "resolved",
                        "response": ["update"],
                        "detail": f"Mended in Debian's {source} {first}, whose changelog names it. The "
                                  f"program carries {source} {version}, of the same upstream version, "
                                  f"which has that change."})
        for row in (r for r in table.rows if r.source == source):
            if row.mended_in and Version(row.mended_in) <= Version(version):
                raise VexError(f"{row.id}: the program links {source} {version}, which mends it "
                               f"({row.mended_in}), but its changelog does not name it")
            out.append(claim(row, version, refs, files, the_map, symbols, program, disassembly))
    return sorted(out, key=lambda s: (s["source"], [int(n) for n in s["id"].split("-")[1:]]))


def compiled_statements(table, compiler, processor, sections, lines):
    """The statements on the program's own code, which `compiler` (the
    Debian package of the compiler, debian_facts.Package) generated for
    `processor`, and `lines` (objdump's, of the code `sections`) hold: one
    for each [[generated]] row of the compiler's GCC source. Every CVE that
    a newer version of that source mends, as the changelog of its newest
    installed package names it, must have a row: whether it lies in the
    generated code is the table's to say."""
    gcc = next((s for s in [compiler.source, *dict(compiler.built_using)] if re.fullmatch(r"gcc-[0-9]+", s)),
               None) if compiler else None
    if gcc is None:
        return []
    version = compiler.source_version if compiler.source == gcc else compiler.built_from(gcc)
    path, text = installed_changelog(gcc, version, [compiler])
    later = changelog_cves(text, path, after=version, upstream=Version(version).upstream_version)
    unsaid = sorted(cve for cve in later if not table.generated_row(cve, gcc))
    if unsaid:
        raise VexError(f"{', '.join(unsaid)}: {gcc} mends them after {version}, which {compiler.name} "
                       f"{compiler.version} is built from ({path}), and the program's own code is that "
                       f"compiler's: packaging/vulnerabilities.toml has no [[generated]] row that says whether "
                       f"each lies in the code it generates")
    out = []
    by = f"The program's own code was compiled by {compiler.name} {compiler.version}, built from {gcc} {version}"
    for row in (r for r in table.generated if r.source == gcc):
        statement = {"id": row.id, "source": "xyz", "version": version, "refs": ["program"]}
        if Version(version) >= Version(row.mended_in):
            statement.update(state="resolved", response=["update"],
                             detail=f"{row.fault} Mended in Debian's {gcc} {row.mended_in}. {by}, which has "
                                    f"that change.")
        elif processor not in row.processors:
            where = (f"It lies in the code that GCC generates for {', '.join(row.processors)}; the program's own "
                     f"code is compiled for {processor}." if row.processors else
                     "It lies in GCC's runtime libraries, not in the code that GCC generates.")
            statement.update(state="not_affected", justification="code_not_present",
                             detail=f"{row.fault} {where} {by}, before Debian's fix in {row.mended_in}. "
                                    f"{row.reasoning}")
        else:
            if not lines:
                raise VexError(f"{row.id}: the map places none of the program's own code in it: there is "
                               f"nothing to check the claim on")
            found = [line.strip() for line in lines if re.search(row.instructions, line)]
            if found:
                raise VexError(f"{row.id}: packaging/vulnerabilities.toml says that the program's own code has "
                               f"no {row.construct}, but objdump shows {'; '.join(found[:3])} in it")
            places = ", ".join(f"{s.name} of {made_from(s.file)}" for s in sections)
            statement.update(state="not_affected", justification="code_not_present",
                             detail=f"{row.fault} {by}, before Debian's fix in {row.mended_in}. {row.reasoning} "
                                    f"objdump shows none of the {len(lines)} instructions of the program's own "
                                    f"code ({places}) to be one that a {row.construct} compiles to.")
        out.append(statement)
    return out


def made_from(path):
    """A file of the program's own code as a VEX may name it: by its name,
    but for the objects of link-time optimisation, whose names are a
    temporary file's, different on every link."""
    return "the link-time optimised code" if link_map.LTRANS.search(path) else os.path.basename(path)


def quiet_sources(facts, linked, stated):
    """The linked sources that no statement of `stated` is of: those whose
    changelog names no CVE up to the carried version, and no row of the
    table concerns. The VEX names them, so that it says they were read."""
    said = {(s["source"], s["version"]) for s in stated}
    return [{"source": source, "version": version, "refs": refs_of(group)}
            for (source, version), group in sorted(linked_sources(facts, linked).items())
            if (source, version) not in said]


def callers(lines, functions):
    """The instructions of objdump's `lines` that refer to one of
    `functions` (by its name or its C library's __ alias), but for those
    inside the function itself."""
    named = re.compile(rf"<(?:__)?({'|'.join(map(re.escape, functions))})(?:\+0x[0-9a-f]+)?>")
    found, inside = [], None
    for line in lines:
        head = re.match(r"[0-9a-f]+ <(?:__)?([^>+]+)>:$", line)
        if head:
            inside = head[1]
            continue
        target = named.search(line)
        if target and target[1] != inside:
            found.append(f"{line.strip()} (in {inside})")
    return found


def claim(row, version, refs, files, the_map, symbols, program, disassembly=lambda: []):
    """The statement of a row, checked against the link of the source's
    components (their files, as the map names them)."""
    statement = {"id": row.id, "source": row.source, "version": version, "refs": refs,
                 "state": row.state, "mended_in": row.mended_in}
    paths = [f.path for f in files]
    linked_members = [(m.archive, m.name) for m in the_map.members if m.archive in paths] + \
                     [(p, os.path.basename(p)) for p in the_map.objects if p in paths]
    holds = re.compile(row.members) if row.members else None
    if row.justification == "code_not_present":
        found = [f"{os.path.basename(a)}({m})" for a, m in linked_members if holds and holds.search(m)]
        for function in row.functions:
            definers = (symbols.defined.get(function, set()) | symbols.weak.get(function, set())) & set(paths)
            if definers:
                found.append(f"{function} defined in {', '.join(sorted(map(os.path.basename, definers)))}")
        if found:
            raise VexError(f"{row.id}: packaging/vulnerabilities.toml says that {program} carries no "
                           f"code of it ({row.justification}), but the link has {', '.join(found)}")
        evidence = []
        if holds:
            among = sorted(m for p in paths for m in symbols.members.get(p, ()) if holds.search(m))
            evidence.append(f"The link map of {program} shows none of {', '.join(among)} linked." if among
                            else f"No member of {', '.join(sorted(os.path.basename(p) for p in paths))}, "
                                 f"linked or not, is of it.")
        if row.functions:
            evidence.append(f"nm shows none of {', '.join(row.functions)} defined in what is linked.")
        statement["justification"] = row.justification
    elif row.justification == "code_not_reachable":
        lines = disassembly()
        if not lines:
            raise VexError(f"{row.id}: no disassembly of {program} to look for calls of "
                           f"{', '.join(row.unreached)} in")
        calls = callers(lines, row.unreached)
        if calls:
            raise VexError(f"{row.id}: packaging/vulnerabilities.toml says that {program} never calls "
                           f"{', '.join(row.unreached)} ({row.justification}), but objdump shows "
                           f"{'; '.join(calls[:3])}")
        found = sorted(m for _, m in linked_members if holds and holds.search(m))
        evidence = [f"The link map of {program} shows {', '.join(found)} linked." if found else
                    f"The link map of {program} shows none of the members it lies in linked.",
                    f"objdump shows no instruction of {program} that calls {', '.join(row.unreached)}."]
        statement["justification"] = row.justification
    elif row.justification == "requires_environment":
        found = sorted(f"{m}" for _, m in linked_members if holds and holds.search(m))
        evidence = [f"The link map of {program} shows {', '.join(found)} linked."] if found else []
        statement["justification"] = row.justification
        statement["environment"] = row.environment
    else:
        evidence = []
        statement["response"] = list(row.response)
        statement["recommendation"] = row.recommendation
    mended = (f"Debian mends it in {row.source} {row.mended_in}" if row.mended_in else
              f"No Debian version of {row.source} mends it yet")
    statement["detail"] = " ".join([f"{row.fault} It lies in {', '.join(row.files)}. {mended}; the program "
                                    f"carries {version}.", row.reasoning, *evidence])
    return statement


def set_id_faults(package, program, mode):
    """What would start the packaged program, of mode `mode`, with
    AT_SECURE: a set-user-ID or set-group-ID bit, or a Debian package's
    maintainer script, which could change its mode or give it
    capabilities."""
    package = str(package)
    if package.endswith(".zip"):
        raise VexError(f"{package}: AT_SECURE is Linux's; no Windows program is checked for it")
    faults = []
    if package.endswith(".deb"):
        with debian_facts.deb_tar(package, "ctrl") as archive:
            faults += [f"the maintainer script {s}" for s in sorted(os.path.basename(m.name) for m in archive)
                       if s in {"preinst", "postinst", "prerm", "postrm", "config", "triggers"}]
    if mode & 0o6000:
        faults.append(f"{program} with mode {mode:04o}")
    return faults


def bom_link(serial, ref=None):
    """A BOM-Link to the BOM `serial`, version 1, or to its component
    `ref`: the bom-ref as a URI fragment, percent-encoded where a fragment
    cannot hold it as it is ("%" and "#" of a purl), so that decoding the
    fragment gives it back."""
    link = f"urn:cdx:{serial.removeprefix('urn:uuid:')}/1"
    return link if ref is None else f"{link}#{urllib.parse.quote(ref, safe=FRAGMENT)}"


# RFC 3986's characters of a fragment, but for the percent sign.
FRAGMENT = "!$&'()*+,;=:@/?-._~"


# CycloneDX's version status for each state: a fault still under triage is
# of unknown effect.
STATUS = {"exploitable": "affected", "in_triage": "unknown"}


def component_versions(components):
    """{bom-ref: version} of every component of an SBOM, nested ones too."""
    found = {}
    for component in components:
        found[component["bom-ref"]] = component.get("version", "")
        found.update(component_versions(component.get("components", [])))
    return found


def document(facts, sbom, package, program, mode, release, vendor, timestamp, tools):
    """The VEX of `package`, whose SBOM is `sbom` (the document) and whose
    program `program` has the mode `mode`. Each statement's versions are
    those of the components it points at, as the SBOM gives them."""
    name = os.path.basename(package)
    versions = component_versions(sbom["components"])
    # The program's own component, which statements on its own code are of.
    own = [c["bom-ref"] for c in sbom["components"] if c["type"] == "application"
           and c["bom-ref"].endswith(f"/{program}")]
    if len(own) != 1:
        raise VexError(f"{name}: {len(own)} components of the SBOM are the program {program}")
    vulnerabilities = []
    for s in facts.vulnerabilities:
        analysis = {"state": s["state"]}
        detail = s["detail"]
        if s.get("environment") == "AT_SECURE":
            faults = set_id_faults(package, program, mode)
            if faults:
                raise VexError(f"{s['id']}: packaging/vulnerabilities.toml says that the program does "
                               f"not run with AT_SECURE, but {name} has {', '.join(faults)}")
            detail += (f" {name} installs {program} with mode {mode:04o}, neither set-user-ID nor "
                       f"set-group-ID" + (", and runs no maintainer script." if name.endswith(".deb") else "."))
        for field in ("justification", "response"):
            if s.get(field):
                analysis[field] = s[field]
        analysis["detail"] = detail
        vulnerability = {
            "bom-ref": f"{s['id']} in {s['source']}", "id": s["id"],
            "source": {"name": "Debian", "url": f"https://security-tracker.debian.org/tracker/{s['id']}"},
            "references": [{"id": s["id"], "source": {"name": "NVD",
                                                      "url": f"https://nvd.nist.gov/vuln/detail/{s['id']}"}}],
            "analysis": analysis,
            "affects": [{"ref": bom_link(sbom["serialNumber"], ref),
                         "versions": [{"version": versions[ref], "status": STATUS.get(s["state"], "unaffected")}]}
                        for ref in (own if s["refs"] == ["program"] else s["refs"])]}
        if s.get("recommendation"):
            vulnerability["recommendation"] = s["recommendation"]
        vulnerabilities.append(vulnerability)
    # Each linked source of which no statement is made, said to be read.
    annotations = [{"subjects": [bom_link(sbom["serialNumber"], ref) for ref in q["refs"]],
                    "annotator": {"organization": vendor}, "timestamp": timestamp,
                    "text": f"No CVE is named in the Debian changelog of {q['source']} up to {q['version']}, the "
                            f"version that the program carries, and no row of the project's table of "
                            f"statements concerns it: there is nothing to state of it."}
                   for q in facts.quiet_sources]
    if not vulnerabilities and not annotations and any(c.source for c in facts.components):
        raise VexError(f"{name}: no statement for any linked Debian source: the components' changelogs "
                       f"were not read")
    package_component = sbom["metadata"]["component"]
    more = {"annotations": annotations} if annotations else {}
    return {
        "bomFormat": "CycloneDX", "specVersion": "1.6", "version": 1,
        "metadata": {"timestamp": timestamp, "tools": tools, "authors": [{"name": release.vendor}],
                     "manufacturer": vendor,
                     "component": {k: package_component[k] for k in
                                   ("type", "bom-ref", "name", "version", "purl", "hashes")}},
        "externalReferences": [{"type": "bom", "url": bom_link(sbom["serialNumber"]),
                                "comment": f"The SBOM of {name}, whose components these statements are of"}],
        "vulnerabilities": vulnerabilities, **more}
