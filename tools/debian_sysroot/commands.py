# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The tool's commands: fetch, verify and unpack the locked Debian
packages; copy the complete source that ships with the release; update
and verify the lock; check the VEX table against the archive's newer
versions. Each takes the run's Session and its own options."""

import dataclasses
import datetime
import email.utils
import gzip
import json
import pathlib
import re
import shutil
import subprocess
import urllib.parse

from debian.debian_support import Version

from notices_sbom import debian_facts, vex

from . import archive as archives
from . import deb as debs
from . import lock as locks

MIRROR = "http://deb.debian.org"
# In the sysroot: the packages unpacked there, with their files.
MANIFEST = "debian-packages.json"


@dataclasses.dataclass
class Session:
    """A run's settings, and the archives it has opened, one a suite, so
    that each index is read once."""
    lock_path: str
    mirror: str
    keyring: str
    downloads: str
    records: list
    platforms: str
    opened: dict = dataclasses.field(default_factory=dict)


def archive_of(lock, suite, session):
    """The suite's archive, one for the run, so that each index is read once."""
    if suite not in session.opened:
        entry = lock.suite(suite)
        session.opened[suite] = archives.Archive(f"{session.mirror.rstrip('/')}/{entry.path}", entry.suite,
                                                 session.downloads, session.keyring, entry.path)
    return session.opened[suite]


def when(text):
    return email.utils.parsedate_to_datetime(text)


def fresh(archive, entry):
    """The suite's signed index, refused where it is stale: past its
    Valid-Until, or older than the index that the lock was made from, as
    a frozen mirror would give it."""
    release = archive.release()
    where = archive.url(f"dists/{archive.suite}/InRelease")
    if "Date" not in release:
        raise archives.VerifyError(f"{where}: no Date")
    date = when(release["Date"])
    now = datetime.datetime.now(datetime.timezone.utc)
    if "Valid-Until" in release and when(release["Valid-Until"]) < now:
        raise archives.VerifyError(f"{where}: stale, valid until {release['Valid-Until']}, and it is "
                                   f"{email.utils.format_datetime(now, usegmt=True)} (Date: "
                                   f"{release['Date']}): the mirror has not been updated; name another "
                                   f"(XYZ_DEBIAN_MIRROR)")
    if entry.date and date < when(entry.date):
        raise archives.VerifyError(f"{where}: Date {release['Date']} is older than {entry.date}, the "
                                   f"index that the lock was made from: the mirror is behind; name "
                                   f"another (XYZ_DEBIAN_MIRROR)")
    return release


def source_of(paragraph):
    """(source, version) of a Packages paragraph."""
    found = re.fullmatch(r"(\S+)(?: \((\S+)\))?", paragraph.get("Source", paragraph["Package"]))
    return found[1], found[2] or paragraph["Version"]


def verified_debs(lock, architecture, session):
    """Each locked .deb of `architecture`, by the lock's size and SHA-256,
    with its fields and what it says of itself, which must be the lock's
    pin: (deb, fields, facts)."""
    verified = []
    for pin in lock.packages:
        if pin.architecture != architecture:
            continue
        deb = archive_of(lock, pin.suite, session).fetch_pinned(pin.path, pin.size, pin.sha256, session.records)
        fields = debs.fields_of(deb)
        facts = deb_facts(deb, fields, lock.suite(pin.suite).distro)
        said = tuple(facts[k] for k in ("name", "version", "architecture", "source", "source_version"))
        if said != (pin.name, pin.version, pin.architecture, pin.source, pin.source_version):
            raise archives.VerifyError(f"{deb.name}: says it is {said}, but the lock pins {pin.name} "
                                       f"{pin.version} {pin.architecture} of {pin.source} "
                                       f"{pin.source_version}")
        verified.append((deb, fields, facts))
    if not verified:
        raise locks.LockError(f"the lock pins no package for {architecture}")
    return verified


def deb_facts(deb, fields, distro):
    """What a .deb says of itself (dpkg-deb -f), the paths of its files,
    and the distro of the suite it is locked in."""
    source, source_version = source_of(fields)
    return {"name": fields["Package"], "architecture": fields["Architecture"], "distro": distro,
            "version": fields["Version"], "source": source, "source_version": source_version,
            "built_using": re.findall(r"([^ ,(]+) \(= ([^)]+)\)", fields.get("Built-Using", "")),
            "deb": deb.name, "sha256": deb.sha256, "files": debs.file_paths(deb, fields)}


def lacking(suite, architecture):
    return (f"{suite} does not carry {architecture}: the release platforms of {architecture} get no "
            f"updates from it")


def say_lacking(suites, architectures, then=""):
    """Says of each suite which of `architectures` it does not carry."""
    for entry in suites:
        for architecture in architectures:
            if entry.lacks(architecture):
                print(lacking(entry.suite, architecture) + then)


def fetch(session, lock, architecture, sysroot):
    say_lacking(lock.archives, [architecture])
    verified = verified_debs(lock, architecture, session)
    sysroot = pathlib.Path(sysroot)
    manifest = {"packages": [facts for _, _, facts in verified]}
    text = json.dumps(manifest, indent=1, sort_keys=True) + "\n"
    names = ", ".join(deb.name for deb, _, _ in verified)
    if (sysroot / MANIFEST).exists() and (sysroot / MANIFEST).read_text() == text:
        # Each unpacked file checked against its package, every time.
        changed = [p for deb, fields, _ in verified for p in debs.differences(deb, fields, sysroot)]
        if not changed:
            print(f"{sysroot}: as before, {names}")
            return
        print(f"{sysroot}: {len(changed)} entries changed or gone since the packages were unpacked "
              f"({', '.join(changed[:3])}{', ...' if len(changed) > 3 else ''}): unpacking them again")
    shutil.rmtree(sysroot, ignore_errors=True)
    sysroot.mkdir(parents=True)
    made = [(deb, debs.unpack(deb, fields, sysroot)) for deb, fields, _ in verified]
    for deb, links in made:
        debs.leading_out(deb, links, sysroot)
    # dpkg's database does not know these files: the packages' own facts,
    # for the notices and the SBOM. Written last, and only when the
    # packages change, so that the build links again only then.
    (sysroot / MANIFEST).write_text(text)
    print(f"{sysroot}: {names}")


def sources(session, lock, into):
    into = pathlib.Path(into)
    into.mkdir(parents=True, exist_ok=True)
    if not lock.sources:
        raise locks.LockError("the lock names no source to ship (ship_source)")
    for file in lock.sources:
        kept = archive_of(lock, file.suite, session).fetch_pinned(file.path, file.size, file.sha256,
                                                                       session.records)
        with kept.file, open(into / kept.name, "wb") as copy:
            shutil.copyfileobj(kept.file, copy)
        print(into / kept.name)


def unserved(archive, source, version):
    """What the archive does not serve of a source version: its Sources
    paragraph, or any of its files."""
    files = archive.source(source, version)
    if not files:
        return [f"{source} {version} in Sources"]
    return [f["name"] for f in files["Checksums-Sha256"]
            if not archives.served(archive.url(f"{files['Directory']}/{f['name']}"))]


def update(session, lock):
    """Each pin moves to the newest version, in any of the lock's suites,
    whose .deb and every file of whose source the archive serves; the lock
    pins each file that a build takes, as the signed chain gives it."""
    suites = [refreshed(lock, entry, session) for entry in lock.archives]
    say_lacking(suites, platform_architectures(session), ": passed over for it")
    pins, sources = [], []
    for pin in platform_pins(lock, session):
        candidates = []
        for entry in suites:
            if entry.lacks(pin.architecture):
                continue
            archive = archive_of(lock, entry.suite, session)
            for paragraph in archive.packages(pin.architecture, pin.name):
                candidates.append((Version(paragraph["Version"]), archive, paragraph))
        chosen = None
        for version, archive, paragraph in sorted(candidates, key=lambda c: c[0], reverse=True):
            source, source_version = source_of(paragraph)
            files = archive.source(source, source_version)
            missing = unserved(archive, source, source_version)
            if not archives.served(archive.url(paragraph["Filename"])):
                missing.append(paragraph["Filename"])
            if missing:
                print(f"{pin.name} {version} ({archive.suite}, {pin.architecture}): passed over, "
                      f"the archive does not serve {', '.join(missing)}")
                continue
            chosen = dataclasses.replace(pin, version=str(version), suite=archive.suite,
                                         path=paragraph["Filename"], size=int(paragraph["Size"]),
                                         sha256=paragraph["SHA256"], source=source,
                                         source_version=source_version)
            if pin.ship_source and (source, source_version) not in {(s.source, s.version) for s in sources}:
                sources += [locks.SourceFile(source, source_version, archive.suite,
                                             f"{files['Directory']}/{f['name']}", int(f["size"]), f["sha256"])
                            for f in sorted(files["Checksums-Sha256"], key=lambda f: f["name"])]
            break
        if chosen is None:
            raise locks.LockError(f"no version of {pin.name} for {pin.architecture} is served whole")
        print(f"{pin.name} {chosen.version} ({chosen.suite}, {pin.architecture})")
        pins.append(chosen)
    text = pathlib.Path(session.lock_path).read_text()
    header = "".join(line + "\n" for line in text.splitlines() if line.startswith("#"))
    moved = locks.Lock(tuple(suites), tuple(pins), tuple(sources))
    pathlib.Path(session.lock_path).write_text(locks.dump(moved, header))


def refreshed(lock, entry, session):
    """The lock's entry of a suite as its signed index gives it now: its
    date, the release platforms' architectures it carries, its distro."""
    archive = archive_of(lock, entry.suite, session)
    return dataclasses.replace(entry, date=fresh(archive, entry)["Date"], architectures=carried(archive, session),
                               distro=distro_of(archive.release()))


def distro_of(release):
    """The purl distro of a suite's packages, "debian-12", as its signed
    index names the release; "" where it names none."""
    origin, version = release.get("Origin", ""), release.get("Version", "")
    return f"{origin.lower()}-{version.split('.')[0]}" if origin and version else ""


def platform_architectures(session):
    """The Debian architectures of the release platforms, in the table's order."""
    table = json.loads(pathlib.Path(session.platforms).read_text())["platforms"]
    architectures = list(dict.fromkeys(r["debian_architecture"] for r in table if r["debian_architecture"]))
    if not architectures:
        raise locks.LockError(f"{session.platforms} names no platform with a Debian architecture")
    return architectures


def carried(archive, session):
    """The release platforms' architectures that the suite's signed index lists."""
    return tuple(a for a in platform_architectures(session) if archive.carries(a))


def platform_pins(lock, session):
    """The lock's pins for each Debian architecture of the release platforms
    (packaging/platforms.json): a platform that the lock lacks gets a pin
    of each package that the others pin, for update to fill; an
    architecture that no platform has any more loses its pins."""
    architectures = platform_architectures(session)
    names = list(dict.fromkeys(p.name for p in lock.packages))
    pins = [p for p in lock.packages if p.architecture in architectures]
    for architecture in architectures:
        have = {p.name for p in pins if p.architecture == architecture}
        missing = [name for name in names if name not in have]
        if missing:
            print(f"{architecture}: pinning {', '.join(missing)}, which the lock lacks for this release "
                  f"platform")
        for name in missing:
            model = next(p for p in lock.packages if p.name == name)
            pins.append(dataclasses.replace(model, architecture=architecture))
    for gone in sorted({p.architecture for p in lock.packages} - set(architectures)):
        print(f"{gone}: no release platform has it any more: its pins are dropped")
    return pins


def verify(session, lock):
    """The lock against the signed archive as it is now: each pin that the
    current index still lists must be the file it lists; one that it no
    longer lists is said, since the build takes it by its pool path."""
    faults, gone = [], []
    for entry in lock.archives:
        now = refreshed(lock, entry, session)
        if entry.distro != now.distro:
            faults.append(f"{entry.suite}: the lock gives its distro as {entry.distro or 'none'}, but its "
                          f"signed index names {now.distro or 'none'}")
        if entry.architectures and entry.architectures != now.architectures:
            faults.append(f"{entry.suite}: the lock says it carries {', '.join(entry.architectures)} of the "
                          f"release platforms' architectures, but its signed index lists "
                          f"{', '.join(now.architectures) or 'none of them'}")
    say_lacking(lock.archives, platform_architectures(session))
    for pin in lock.packages:
        archive = archive_of(lock, pin.suite, session)
        listed = [p for p in archive.packages(pin.architecture, pin.name) if p["Version"] == pin.version]
        if not listed:
            gone.append(f"{pin.name} {pin.version} ({pin.architecture})")
        elif (listed[0]["Filename"], int(listed[0]["Size"]), listed[0]["SHA256"]) != (pin.path, pin.size, pin.sha256):
            faults.append(f"{pin.name} {pin.version} ({pin.architecture}): {pin.suite}'s signed Packages "
                          f"gives {listed[0]['Filename']} {listed[0]['Size']} {listed[0]['SHA256']}, but the "
                          f"lock pins {pin.path} {pin.size} {pin.sha256}")
    for file in lock.sources:
        paragraph = archive_of(lock, file.suite, session).source(file.source, file.version)
        if paragraph is None:
            gone.append(f"source {file.source} {file.version}")
            continue
        given = {f"{paragraph['Directory']}/{f['name']}": (int(f["size"]), f["sha256"])
                 for f in paragraph["Checksums-Sha256"]}
        if given.get(file.path) != (file.size, file.sha256):
            faults.append(f"{file.path}: {file.suite}'s signed Sources gives {given.get(file.path)}, but "
                          f"the lock pins {(file.size, file.sha256)}")
    for name in dict.fromkeys(gone):
        print(f"{name}: no longer in the archive's current index; builds take it by its pool path "
              f"(and from XYZ_DEBIAN_ARCHIVES_OF_RECORD), and the update command moves it")
    if faults:
        raise archives.VerifyError("the lock does not match the signed archive:\n  " + "\n  ".join(faults))
    print(f"the lock's {len(lock.packages)} packages and {len(lock.sources)} source files match the "
          f"signed archive" + (f", but for {len(set(gone))} that it no longer lists" if gone else ""))


def linked_packages(lock, sboms):
    """(name, architecture, version, source, source version) of each
    locked package and of each Debian package whose files the SBOMs name:
    the Windows toolchain's, which no lock pins."""
    found = {(p.name, p.architecture, p.version, p.source, p.source_version) for p in lock.packages}
    for path in sboms:
        bom = json.loads(pathlib.Path(path).read_text(encoding="utf-8"))
        named = 0
        for component in bom.get("components", []):
            properties = {p["name"]: p["value"] for p in component.get("properties", [])}
            if "xyz:debian:source" not in properties:
                continue
            source, source_version = properties["xyz:debian:source"].split(" ")
            for f in component.get("components", []):
                deb = re.fullmatch(r"pkg:deb/debian/([^@]+)@([^?]+)\?arch=([^&]+)&.*", f.get("purl", ""))
                if not deb:
                    raise locks.LockError(f"{path}: {f['bom-ref']} has no purl of a Debian package")
                name, version = (urllib.parse.unquote(deb[1]), urllib.parse.unquote(deb[2]))
                found.add((name, deb[3], version, source, source_version))
                named += 1
        if not named:
            raise locks.LockError(f"{path}: the SBOM names no file of a Debian package")
    return sorted(found)


def changelog_in(archive, paragraph, architecture, followed=False):
    """The Debian changelog that a .deb ships, fetched along the signed
    chain: its own, or that of the package its doc folder links to."""
    deb = archive.fetch(paragraph["Filename"], int(paragraph["Size"]), paragraph["SHA256"],
                        f"the signed Packages of {archive.suite}")
    name = paragraph["Package"]
    folder = None
    with deb.file, debs.data_of(deb) as tar:
        for member in tar:
            path = debs.entry_name(member)
            if path == debian_facts.changelog_path(name) and member.isfile():
                return f"{deb.name}: {path}", gzip.decompress(tar.extractfile(member).read()).decode()
            if path == f"/usr/share/doc/{name}":
                folder = member
    if folder is not None and folder.issym() and "/" not in folder.linkname and not followed:
        other = [p for p in archive.packages(architecture, folder.linkname) if p["Version"] == paragraph["Version"]]
        if other:
            return changelog_in(archive, other[0], architecture, followed=True)
    raise archives.VerifyError(f"{deb.name} ships no {debian_facts.changelog_path(name)}"
                               + (f" (its doc folder links to {folder.linkname}, of no package of that "
                                  f"version)" if folder is not None and folder.issym() else ""))


def newer(session, lock, table, sboms):
    """Every CVE that the changelog of a newer version of a linked package
    names, in the lock's suites, must have a statement in the VEX table
    (or be of a source that no program links code of); each row must be
    answered by one; and no newer version of a locked package may be
    served whole, since the lock moves to it then."""
    table = vex.load(table)
    not_linked = {n.source for n in table.not_linked}
    for entry in lock.archives:
        fresh(archive_of(lock, entry.suite, session), entry)
    native = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                            text=True).stdout.strip()
    packages = linked_packages(lock, sboms)
    locked = {(p.source, p.source_version) for p in lock.packages}
    passed_over = set()
    newer = {}  # (source, version): (archive, paragraph, index architecture, linked source version)
    for name, architecture, version, source, source_version in packages:
        index = native if architecture == "all" else architecture
        for entry in lock.archives:
            archive = archive_of(lock, entry.suite, session)
            if not archive.carries(index):
                if (entry.suite, index) not in passed_over:
                    print(f"{lacking(entry.suite, index)}: passed over for it")
                    passed_over.add((entry.suite, index))
                continue
            for paragraph in archive.packages(index, name):
                found = source_of(paragraph)
                if Version(paragraph["Version"]) > Version(version) and found[0] == source and \
                        Version(found[1]) > Version(source_version):
                    newer.setdefault(found, (archive, paragraph, index, source_version))
    faults, answered = [], set()
    for (source, version), (archive, paragraph, index, linked) in sorted(newer.items()):
        if (source, linked) in locked and not unserved(archive, source, version):
            faults.append(f"{archive.suite} serves the whole source of {source} {version}, newer than the "
                          f"locked {linked}: move the lock (the update command), and the VEX follows")
        where, text = changelog_in(archive, paragraph, index)
        cves = vex.changelog_cves(text, where, after=linked)
        covered = 0
        for cve, first in sorted(cves.items()):
            row = table.row(cve, source)
            if row:
                answered.add((cve, source))
                covered += 1
                if not row.mended_in:
                    faults.append(f"{cve}: its row says that no version of {source} mends it yet, but "
                                  f"{where} names it under {first}: move the lock (the update command), or "
                                  f"give the row mended_in = \"{first}\"")
                elif row.mended_in != first:
                    faults.append(f"{cve}: its row says {source} {row.mended_in} mends it, but {where} "
                                  f"names it first under {first}")
            elif source not in not_linked:
                faults.append(f"{cve}: {source} {first} mends it ({where}), and packaging/vulnerabilities.toml "
                              f"has no row for it")
        how = "no program links its code" if source in not_linked else f"{covered} answered by rows"
        print(f"{source} {version} ({archive.suite}), newer than the linked {linked}: {len(cves)} CVEs "
              f"in its changelog, {how}")
    for row in table.rows:
        # A row of a CVE that no version mends yet answers none of them.
        if row.mended_in and (row.id, row.source) not in answered:
            faults.append(f"{row.id}: no newer version of {row.source} that the archive serves names it: its "
                          f"row answers nothing")
    print(f"{len(packages)} linked packages read; {len(newer)} newer source versions in the archive")
    if faults:
        raise archives.VerifyError("the VEX table does not answer the archive's newer versions:\n  "
                                   + "\n  ".join(faults))
