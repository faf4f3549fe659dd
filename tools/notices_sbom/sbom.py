# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The CycloneDX 1.6 SBOM of a package: the package, the program in it,
each third-party component linked into the program with the files of it
that the link used, the system libraries the program imports, and which
file pulled in which. Its time stamp is SOURCE_DATE_EPOCH's and its serial
number is derived from its content, so that two builds of one commit give
the same bytes."""

import dataclasses
import datetime
import functools
import hashlib
import json
import os.path
import platform
import re
import subprocess
import tarfile
import tempfile
import urllib.parse
import uuid
import zipfile

from . import debian_facts
from . import link_map
from . import model
from . import vex
from . import UnknownText

DEBIAN = {"name": "Debian Project", "url": ["https://www.debian.org/"]}
MICROSOFT = {"name": "Microsoft Corporation", "url": ["https://www.microsoft.com/"]}


def quote(text):
    return urllib.parse.quote(text, safe="")


def subpath(path):
    """A purl's subpath: each segment percent-encoded, in canonical purl
    form ("+" as %2B, as in names and versions)."""
    return "/".join(quote(segment) for segment in path.strip("/").split("/"))


def distro():
    """"debian-12", from /etc/os-release, for the purls of the running
    system's packages."""
    fields = dict(re.findall(r'^(\w+)="?([^"\n]*)"?$', open("/etc/os-release").read(), re.M))
    return f"{fields['ID']}-{fields['VERSION_ID']}"


def file_hashes(path):
    with open(path, "rb") as file:
        return data_hashes(file.read())


def bsi_properties(filename, executable, archive, structured):
    """BSI TR-03183-2's properties of a component. Structured means that its
    parts are there as they were (a package, an archive of object files);
    a program that its libraries are linked into is unstructured, as is a
    file of one part."""
    return [{"name": f"bsi:component:{field}", "value": value} for field, value in
            (("filename", filename), ("executable", executable), ("archive", archive),
             ("structured", structured))]


def licence_fields(concluded, declared=""):
    """`licenses`, the terms that the component is distributed under as
    shipped; and, where its authors' own are known, those, as evidence:
    CycloneDX takes one expression in `licenses`."""
    fields = {"licenses": [{"expression": concluded, "acknowledgement": "concluded"}]}
    if declared:
        fields["evidence"] = {"licenses": [{"expression": declared, "acknowledgement": "declared"}]}
    return fields


def nm_of(objdump):
    """The nm of the same binutils as `objdump`."""
    return re.sub(r"objdump$", "nm", objdump)


NM_LINE = re.compile(r"^(?P<file>[^:]+)(?::(?P<member>[^:]+))?:\s*[0-9a-f]*\s+(?P<type>\S)\s+(?P<symbol>\S+)$")


@dataclasses.dataclass
class Symbols:
    """What nm -A says of the linked files: by symbol, the paths that
    define it strongly and weakly; by path, the symbols it leaves
    undefined; and each archive's members, linked or not."""
    defined: dict
    weak: dict
    wanted: dict
    members: dict


def linked_symbols(the_map, paths, nm):
    """The symbols of `paths`, linked objects and archives, as far as the
    link took them: an archive's members that it did not take are only
    listed."""
    linked = {}
    for member in the_map.members:
        linked.setdefault(member.archive, set()).add(member.name)
    symbols = Symbols({}, {}, {}, {})
    for path in paths:
        listing = subprocess.run([nm, "-A", path], capture_output=True, text=True, check=True).stdout
        for number, line in enumerate(listing.splitlines(), start=1):
            found = NM_LINE.match(line)
            if not found:
                raise UnknownText(f"{nm} -A {path}, line {number}: not a symbol as nm lists it: {line!r}")
            if found["member"]:
                symbols.members.setdefault(path, set()).add(found["member"])
                if found["member"] not in linked.get(path, ()):
                    continue
            kind, symbol = found["type"], found["symbol"]
            if kind in "Uwv":
                symbols.wanted.setdefault(path, set()).add(symbol)
            elif kind in "WV":
                symbols.weak.setdefault(symbol, set()).add(path)
            elif kind.isupper() or kind == "i":
                symbols.defined.setdefault(symbol, set()).add(path)
    if paths and not symbols.defined:
        raise UnknownText(f"{nm} -A lists no symbol that the linked files define: {paths}")
    return symbols


def symbol_edges(symbols, refs):
    """(referrer, definer) of linked files: a linked object or archive
    member refers to a symbol that is undefined in it, and another linked
    file defines it (a strong definition where there is one)."""
    for path, wanted in symbols.wanted.items():
        for symbol in wanted:
            for definer in symbols.defined.get(symbol) or symbols.weak.get(symbol, ()):
                if refs[definer] != refs[path]:
                    yield refs[path], refs[definer]


def disassembly(objdump, program):
    """objdump's lines of the whole linked program: each function's heading
    and each instruction; none where there is no program."""
    if not program:
        return []
    listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", program], check=True, capture_output=True,
                             text=True).stdout
    return [line for line in listing.splitlines() if re.match(r"[0-9a-f]+ <[^>]+>:$|\s+[0-9a-f]+:\t", line)]


def own_code(the_map, refs, objdump, program):
    """objdump's lines of each instruction of the program's own code: the
    code sections that came from a file that the link loaded (not the
    linker's own stubs) and that is no component's, as the map places them
    in the linked program."""
    def owner(section):
        member = link_map.MEMBER.fullmatch(section.file)
        return member["archive"] if member else section.file
    loaded = set(the_map.objects) | set(the_map.archives())
    sections = [s for s in the_map.code if owner(s) in loaded and owner(s) not in refs]
    lines = []
    for section in sections:
        listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", f"--start-address={section.address:#x}",
                                  f"--stop-address={section.address + section.size:#x}", program],
                                 check=True, capture_output=True, text=True).stdout
        lines += [line for line in listing.splitlines() if re.match(r"\s+[0-9a-f]+:\t", line)]
    return sections, lines


def linked_file_facts(file, on):
    """A linked file: its purl (or where whoever built the program supplied
    it), its hashes and its licence."""
    p = file.package
    if p:
        ref = (f"pkg:deb/debian/{quote(p.name)}@{quote(p.version)}?arch={p.architecture}"
               f"&distro={p.distro or on}#{subpath(p.path_in_package(file.path))}")
    else:  # supplied by whoever built the program: no package
        ref = f"supplied:{file.real_path}"
    return model.LinkedFile(bom_ref=ref, name=os.path.basename(file.real_path), purl=ref if p else "",
                            version=p.version if p else "", hashes=file_hashes(file.real_path),
                            archive=bool(file.members), licence=file.licence)


def component_facts(component, on):
    """A linked component, with its files."""
    upstream = component.entry.upstream
    version = component.upstream_version
    package = component.package
    # The source package whose code is built in: the component's own
    # upstream source, where a cross package names it in Built-Using, so
    # that a scanner looks up the source that the code came from.
    built_in = (upstream.source, package.built_from(upstream.source)) \
        if package and upstream.source in dict(package.built_using) else \
        (package.source, package.source_version) if package else None
    source_purl = (f"pkg:deb/debian/{quote(built_in[0])}@{quote(built_in[1])}"
                   f"?arch=source&distro={package.distro or on}") if package else ""
    # A folder of a source package that builds more than one component.
    if source_purl and component.entry.subpath:
        source_purl += f"#{subpath(component.entry.subpath)}"
    # The table's lines, then those of the terms of its files, as
    # Debian's copyright file gives them.
    copyright = list(component.entry.copyright)
    for terms in component.terms:
        copyright += terms.holders
    # A component that is one folder of its upstream's source, as
    # winpthreads and the runtime are of mingw-w64's, is named by that
    # folder, in its upstream project's group.
    name = component.entry.subpath.rstrip("/").rsplit("/", 1)[-1] if component.entry.subpath \
        else upstream.name
    return model.LinkedComponent(
        bom_ref=source_purl or f"supplied:{upstream.name}",
        name=name, group=upstream.name if component.entry.subpath else "",
        version=version, description=component.name,
        cpe=f"cpe:2.3:a:{upstream.cpe}:{version}:*:*:*:*:*:*:*" if upstream.cpe and version else "",
        source=package.source if package else "",
        source_version=package.source_version if package else "",
        source_purl=source_purl, built_in=list(built_in) if built_in else [],
        packages=[f"{p.name} {p.version}" for p in component.packages],
        licence=component.licence, copyright=list(dict.fromkeys(copyright)),
        # What its authors give, where the table says: a component read
        # from a DEP-5 file has that file's terms.
        declared=(component.entry.licence if component.package else
                  component.entry.supplied_licence) or component.licence,
        manufacturer=component.entry.manufacturer, website=component.entry.website,
        source_files=[model.SourceFile(name=os.path.basename(f), hashes=file_hashes(f))
                      for f in component.source_files],
        files=[linked_file_facts(file, on) for file in component.files])


def map_edges(the_map, refs):
    """Who pulled in whom, as the map names it: the program (the files the
    project built) or a linked file, by way of one of its members."""
    def ref_of(path):
        archive = link_map.MEMBER.fullmatch(path)
        path = archive["archive"] if archive else path
        return refs.get(path, "program")
    edges = {}
    for path in the_map.objects:
        if path in refs:
            edges.setdefault("program", set()).add(refs[path])
    for member in the_map.members:
        source, target = ref_of(member.wanted_by), refs.get(member.archive)
        if target and source != target:
            edges.setdefault(source, set()).add(target)
    return edges


def build_tools(release, on):
    """The tools that made the program, the compiler first, as the SBOM's
    metadata names them; and the compiler's Debian package, or None."""
    linker = subprocess.run([release.linker, "--version"], capture_output=True, text=True,
                            check=True).stdout.split("\n")[0] if release.linker else ""
    found = re.fullmatch(r"(.+) ([0-9][^ ]*)", linker)
    if release.linker and not found:
        raise UnknownText(f"{release.linker} --version: the first line is not a name and a version: "
                          f"{linker!r}")
    tools = [{"name": found[1], "version": found[2]}] if found else []
    # The compiler itself, not a link to it (such as a meta package's).
    compiler = debian_facts.package_of(os.path.realpath(release.compiler)) if release.compiler else None
    if compiler:
        # GCC by the version of its own source, and the Debian package it
        # came in.
        gcc = next((s for s in [compiler.source, *dict(compiler.built_using)]
                    if re.fullmatch(r"gcc-[0-9]+", s)), None)
        tools.insert(0, {"name": "GCC", "version": compiler.upstream_version(gcc) if gcc else compiler.version,
                         "purl": f"pkg:deb/debian/{quote(compiler.name)}@{quote(compiler.version)}"
                                 f"?arch={compiler.architecture}&distro={on}"})
    return tools, compiler


def facts(linked, the_map, release, expressions, vulnerabilities, program=None):
    """What the SBOM and the VEX say of the link, taken when the notices
    are written: the components, their files, the edges between files and
    the statements on the CVEs of the linked code, checked against the
    link (`vulnerabilities`, the table of packaging/vulnerabilities.toml)."""
    on = distro()
    out = [component_facts(component, on) for component in linked]
    # A linked file as the map names it: its bom-ref.
    refs = {file.path: f.bom_ref for component, c in zip(linked, out)
            for file, f in zip(component.files, c.files)}
    edges = map_edges(the_map, refs)
    # The map names only the first referrer of each member: the rest come
    # from symbol resolution.
    linked_files = [p for p in the_map.objects if p in refs] + [a for a in the_map.archives() if a in refs]
    symbols = linked_symbols(the_map, linked_files, nm_of(release.objdump))
    for source, target in symbol_edges(symbols, refs):
        edges.setdefault(source, set()).add(target)
    tools, compiler = build_tools(release, on)
    # The program as shipped: xyz's own code and every component's.
    program_licence = expressions.conjunction(["MIT", *(c.licence for c in linked)])
    # Debian's Built-Using: the source packages whose code is built in.
    built_using = ", ".join(dict.fromkeys(
        f"{c.built_in[0]} (= {c.built_in[1]})" for c in out if c.built_in))
    found = model.Facts(components=out, edges={k: sorted(v) for k, v in edges.items()},
                        program_licence=program_licence, built_using=built_using, tools=tools,
                        dpkg_query=debian_facts.dpkg_version(), python=platform.python_version())
    found.vulnerabilities = vex.statements(found, linked, vulnerabilities, the_map, symbols, release.program,
                                           functools.cache(lambda: disassembly(release.objdump, program)))
    found.quiet_sources = vex.quiet_sources(found, linked, found.vulnerabilities)
    # The program's own code, which the compiler generated: the statements
    # on the CVEs of that, each checked against the code.
    if compiler:
        sections, lines = own_code(the_map, refs, release.objdump, program) if program else ([], [])
        found.vulnerabilities += vex.compiled_statements(vulnerabilities, compiler, release.architecture,
                                                            sections, lines)
    return found


DEB = re.compile(r"(?P<name>[^_/]+)_(?P<version>[^_/]+)_(?P<architecture>[^_/]+)\.deb")


def package_top(package):
    return re.sub(r"\.(zip|tar\.gz|deb)$", "", os.path.basename(package))


def package_files(package):
    """{path in the package: (mode, bytes)} of every regular file it holds:
    under the top folder of a ZIP or tarball, from / of a Debian package."""
    package = str(package)
    if package.endswith(".zip"):
        top = package_top(package) + "/"
        with zipfile.ZipFile(package) as archive:
            return {i.filename[len(top):]: (i.external_attr >> 16, archive.read(i))
                    for i in archive.infolist() if not i.is_dir()}
    if package.endswith(".deb"):
        with debian_facts.deb_tar(package, "fsys") as archive:
            return {re.sub(r"^\./", "", m.name): (m.mode, archive.extractfile(m).read())
                    for m in archive.getmembers() if m.isfile()}
    top = package_top(package) + "/"
    with tarfile.open(package) as archive:
        return {m.name[len(top):]: (m.mode, archive.extractfile(m).read())
                for m in archive.getmembers() if m.isfile()}


def program_in(package, release):
    """The program's path in the package: a Debian package installs the
    tarball's tree under /usr."""
    return f"usr/{release.program}" if str(package).endswith(".deb") else release.program


def data_hashes(data):
    return [{"alg": "SHA-256", "content": hashlib.sha256(data).hexdigest()},
            {"alg": "SHA-512", "content": hashlib.sha512(data).hexdigest()}]


def dll_imports(program, objdump):
    """The DLLs a Windows program (its bytes) imports, which Windows itself
    provides."""
    with tempfile.NamedTemporaryFile(suffix=".exe") as file:
        file.write(program)
        file.flush()
        headers = subprocess.run([objdump, "-p", file.name], capture_output=True, text=True,
                                 check=True).stdout
    names = list(dict.fromkeys(re.findall(r"^\tDLL Name: (\S+)$", headers, re.M)))
    # Every Windows program imports from KERNEL32.dll at least.
    if "The Import Tables" not in headers or not names:
        raise UnknownText(f"{objdump} -p names no imported DLL of the program, under no heading "
                         f"'The Import Tables'")
    return names


def organisation(release):
    """The xyz authors, with the contact of the release: an email address,
    or else a URL."""
    entity = {"name": release.vendor}
    if re.fullmatch(r"[^@/: ]+@[^@/: ]+", release.contact):
        entity["contact"] = [{"email": release.contact}]
    elif release.contact:
        entity["url"] = [release.contact]
    return entity


def package_purl(name, release):
    """A Debian package by its own version and architecture; a package of
    ours by the version and, so that two platforms' differ, the target."""
    deb = DEB.fullmatch(name)
    if deb:
        return f"pkg:deb/xyz/xyz@{quote(deb['version'])}?arch={deb['architecture']}"
    return f"pkg:generic/xyz@{release.version}?arch={quote(release.architecture)}"


def package_component(package, release, vendor, shipped):
    name = os.path.basename(package)
    # A relative reference resolves against the SBOM's own address: the
    # release's folder, where the package lies beside it.
    url = f"{release.base_url.rstrip('/')}/{name}" if release.base_url else name
    download = f"&download_url={quote(url)}" if release.base_url else ""
    hashes = file_hashes(package)
    return {
        "type": "application", "bom-ref": name, "supplier": vendor, "manufacturer": vendor,
        "name": "xyz", "version": release.version, "description": f"{release.description}, the package {name}",
        **shipped, "hashes": hashes,
        "purl": f"{package_purl(name, release)}{download}",
        "externalReferences": [{"type": "distribution", "url": url, "hashes": hashes}],
        "properties": bsi_properties(name, "non-executable", "archive", "structured")}


def program_component(ref, path, data, release, vendor, shipped):
    return {
        "type": "application", "bom-ref": ref, "supplier": vendor, "manufacturer": vendor,
        "name": os.path.basename(path), "version": release.version, **shipped,
        "hashes": data_hashes(data),
        "purl": f"pkg:generic/xyz@{release.version}?arch={quote(release.architecture)}#{subpath(path)}",
        # Statically linked: its libraries' code is merged into it.
        "properties": bsi_properties(os.path.basename(path), "executable", "no archive", "unstructured")}


def document_component(ref, path, data, release, vendor):
    """A file that ships beside the program, so that the package's assembly
    is complete."""
    return {"type": "file", "bom-ref": ref, "supplier": vendor, "manufacturer": vendor,
            "name": path, "version": release.version, "hashes": data_hashes(data),
            **licence_fields("MIT", "MIT"),
            "properties": bsi_properties(os.path.basename(path), "non-executable", "no archive", "unstructured")}


def link_properties(archive):
    """Code for a link, not run: in an archive that keeps its members whole,
    or an object file that is one."""
    return bsi_properties("", "non-executable", *(("archive", "structured") if archive
                                                  else ("no archive", "unstructured")))[1:]


def library_component(c):
    """A linked component of the facts, with its files nested in it."""
    debian = bool(c.source)
    supplier = DEBIAN if debian else {"name": "whoever built this program (XYZ_LIBC_DIR)"}
    manufacturer = {"name": c.manufacturer, "url": [c.website]}
    files = [{k: v for k, v in {
                  "type": "file", "bom-ref": f.bom_ref, "supplier": supplier,
                  "manufacturer": manufacturer, "name": f.name, "version": f.version,
                  "hashes": f.hashes, "purl": f.purl,
                  **licence_fields(f.licence, f.licence),
                  "properties": bsi_properties(f.name, "", "", "")[:1] + link_properties(f.archive)}.items()
              if v != ""}
             for f in c.files]
    references = [{"type": "website", "url": c.website}]
    # The library as the link took it: its files, each by name (a
    # property that CycloneDX lets repeat).
    properties = [p for f in c.files for p in bsi_properties(f.name, "", "", "")[:1]]
    properties += link_properties(any(f.archive for f in c.files))
    if debian:
        properties += [{"name": "xyz:debian:packages", "value": ", ".join(c.packages)},
                       {"name": "xyz:debian:source", "value": f"{c.source} {c.source_version}"}]
    if c.source_files:
        # Published beside the package, as a relative reference.
        references[:0] = [{"type": "source-distribution", "url": f.name, "hashes": f.hashes}
                          for f in c.source_files]
    elif debian:
        references.insert(0, {"type": "source-distribution",
                              "url": f"https://snapshot.debian.org/package/{c.source}/"
                                     f"{quote(c.source_version)}/"})
    component = {
        "type": "library", "bom-ref": c.bom_ref,
        "supplier": supplier, "manufacturer": manufacturer,
        "group": c.group, "name": c.name, "version": c.version, "description": c.description,
        **licence_fields(c.licence, c.declared),
        "copyright": "\n".join(c.copyright), "cpe": c.cpe, "purl": c.source_purl,
        "externalReferences": references, "properties": properties,
        "components": files}
    return {k: v for k, v in component.items() if v != ""}


def windows_library(dll):
    return {"type": "library", "bom-ref": f"windows-system-library:{dll}", "name": dll, "scope": "required",
            "supplier": MICROSOFT, "manufacturer": MICROSOFT,
            "properties": bsi_properties(dll, "executable", "no archive", "unstructured"),
            "description": "A Windows system library that the program imports: "
                           "Windows provides it, and the package does not ship it"}


def link_dependencies(facts, program_ref):
    """The link's edges, by bom-ref: the program's and each file's, and a
    component's, which needs what its files need outside it."""
    dependencies = {}
    by_file = {f.bom_ref: c.bom_ref for c in facts.components for f in c.files}
    for source, targets in facts.edges.items():
        dependencies[program_ref if source == "program" else source] = targets
    for c in facts.components:
        needs = {by_file[t] for f in c.files for t in facts.edges.get(f.bom_ref, [])}
        dependencies[c.bom_ref] = sorted(needs - {c.bom_ref})
        for f in c.files:
            dependencies.setdefault(f.bom_ref, [])
    return dependencies


def metadata(facts, release, timestamp, component):
    return {
        "timestamp": timestamp, "lifecycles": [{"phase": "build"}],
        "tools": {"components": [
            {"type": "application", "name": "xyz SBOM generator (tools/notices_sbom)", "version": release.version},
            {"type": "application", "name": "Python", "version": facts.python},
            *[{"type": "application", **t} for t in facts.tools],
            {"type": "application", "name": "dpkg-query", "version": facts.dpkg_query}]},
        "authors": [{"name": release.vendor}], "manufacturer": organisation(release),
        "component": component}


def document(facts, package, files, release, epoch):
    """The SBOM of `package`, whose files (package_files) are `files`."""
    name = os.path.basename(package)
    top = package_top(package)
    program_path = program_in(package, release)
    program_ref = f"{top}/{program_path}"
    vendor = organisation(release)
    shipped = licence_fields(facts.program_licence, "MIT")
    program = files[program_path][1]
    imports = dll_imports(program, release.objdump) if program_path.endswith(".exe") else []
    components = [program_component(program_ref, program_path, program, release, vendor, shipped)]
    dependencies = {name: [program_ref]}
    for path, (_, data) in sorted(files.items()):
        if path != program_path:
            components.append(document_component(f"{top}/{path}", path, data, release, vendor))
            dependencies[f"{top}/{path}"] = []
    components += [library_component(c) for c in facts.components]
    dependencies.update(link_dependencies(facts, program_ref))
    for dll in imports:
        components.append(windows_library(dll))
        dependencies[program_ref].append(f"windows-system-library:{dll}")
        dependencies[f"windows-system-library:{dll}"] = []
    dependencies[program_ref] = sorted(dependencies.get(program_ref, []))
    epoch = int(epoch) if epoch else int(datetime.datetime.now().timestamp())
    timestamp = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    composition_ref = f"composition of {program_ref}"
    bom = {
        "bomFormat": "CycloneDX", "specVersion": "1.6", "version": 1,
        "metadata": metadata(facts, release, timestamp, package_component(package, release, vendor, shipped)),
        "components": components,
        "dependencies": [{"ref": ref, "dependsOn": targets} for ref, targets in dependencies.items()],
        "compositions": [
            {"bom-ref": composition_ref, "aggregate": "complete", "dependencies": [program_ref]},
            {"bom-ref": f"assembly of {name}", "aggregate": "complete", "assemblies": [name]}],
        "annotations": [{
            "subjects": [composition_ref], "annotator": {"organization": vendor}, "timestamp": timestamp,
            "text": f"The dependencies of {program_ref} are complete: they are read from the linker's map "
                    "of its link, which names every object file and archive member that went into the "
                    "program and what pulled each in, and from the program's import table; the build "
                    "fails on any linked file that these components do not cover."}]}
    return with_serial_number(bom)


def with_serial_number(bom):
    """The BOM with a serial number derived from its content, so that two
    builds of one commit give the same bytes."""
    bom["serialNumber"] = "urn:uuid:" + str(uuid.uuid5(uuid.NAMESPACE_URL, json.dumps(bom, sort_keys=True)))
    return bom


def vex_document(facts, sbom, package, files, release):
    """The VEX beside the SBOM `sbom` of `package`, whose files are `files`:
    the same time stamp and tools."""
    program = program_in(package, release)
    return with_serial_number(vex.document(facts, sbom, package, program, files[program][0], release,
                                           organisation(release), sbom["metadata"]["timestamp"],
                                           sbom["metadata"]["tools"]))
