# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The folder as a whole: it holds packages, each with its checksum file
and SBOM; where it is a release set (SHA256SUMS), it holds every
platform's package, and checksums of every other file in it."""

import datetime
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import tarfile
import tomllib

import pytest
from debian import deb822

import build_record.__main__ as record_tool

from . import conftest, platforms


def test_the_folder_holds_packages(release_dir, request):
    packages = conftest.packages_in(release_dir, request.config.getoption("--package-version"))
    assert packages, f"{release_dir} holds no package of xyz"
    for package in packages:
        for companion in (package.path.with_name(package.path.name + ".sha256"), package.sbom, package.vex):
            assert companion.exists(), f"{package.path.name} has no {companion.name} beside it"


def test_a_release_set_is_whole_and_summed(release_dir):
    sums = release_dir / "SHA256SUMS"
    if not sums.exists():
        pytest.skip("not a release set: no SHA256SUMS")
    packages = conftest.packages_in(release_dir)
    assert sorted(p.platform.name for p in packages) == sorted(platforms.PLATFORMS)
    # A Debian package for each Linux package, with its checksum and SBOM.
    for package in packages:
        if package.platform.debian_architecture:
            deb = release_dir / f"xyz_{package.version}-1_{package.platform.debian_architecture}.deb"
            for companion in (deb, deb.with_name(deb.name + ".sha256"), deb.with_suffix(".cdx.json"),
                              deb.with_suffix(".vex.cdx.json")):
                assert companion.exists(), f"the set has no {companion.name}"
    versions = {p.version for p in packages}
    assert len(versions) == 1, f"packages of more than one version: {versions}"
    # The source archive, where there is one (a tree without git makes
    # none, and the release command refuses a tagged release without it).
    archive = release_dir / f"xyz-{versions.pop()}.tar.gz"
    if archive.exists():
        digest = hashlib.sha256(archive.read_bytes()).hexdigest()
        assert archive.with_name(archive.name + ".sha256").read_text() == f"{digest}  {archive.name}\n"
    listed = {}
    for line in sums.read_text().splitlines():
        found = re.fullmatch(r"([0-9a-f]{64})  (\S+)", line)
        assert found, f"SHA256SUMS: not a line that sha256sum -c reads: {line}"
        listed[found[2]] = found[1]
    files = sorted(str(p.relative_to(release_dir)) for p in release_dir.rglob("*")
                   if p.is_file() and p.name not in ("SHA256SUMS", "SHA256SUMS.asc"))
    assert sorted(listed) == files
    for name, digest in listed.items():
        assert hashlib.sha256((release_dir / name).read_bytes()).hexdigest() == digest, name


def test_sha256sums_is_signed_by_a_release_key(release_dir, release_keys):
    """SHA256SUMS.asc: a good signature of SHA256SUMS, which lists every
    other file, by a key of the repository's key file that may sign now,
    as gpgv and sqv both take it."""
    if not (release_dir / "SHA256SUMS").exists():
        pytest.skip("not a release set: no SHA256SUMS")
    signature = release_dir / "SHA256SUMS.asc"
    if not signature.exists():
        pytest.skip("an unsigned set: made with no SIGNING_KEY")
    checked = subprocess.run(["/usr/bin/python3", "-B", "-m", "release_keys", "--keys", str(release_keys), "verify",
                              str(release_dir / "SHA256SUMS"), str(signature)],
                             cwd=platforms.SOURCE_DIR / "tools", capture_output=True, text=True)
    assert checked.returncode == 0, checked.stderr


def test_the_readme_table_names_the_packages_of_the_set(release_dir):
    if not (release_dir / "SHA256SUMS").exists():
        pytest.skip("not a release set: no SHA256SUMS")
    readme = (platforms.SOURCE_DIR / "README.md").read_text()
    table = [line for line in readme.splitlines() if line.startswith("| ")]
    named = {name for line in table for name in re.findall(r"`(xyz[-_][^`]+\.(?:tar\.gz|zip|deb))`", line)}
    shipped = {p.name for p in release_dir.iterdir() if re.search(r"\.(tar\.gz|zip|deb)$", p.name)}
    # A set made where there is no git has no source archive; the README
    # still names it.
    if not any(re.fullmatch(r"xyz-[0-9.]+\.tar\.gz", name) for name in shipped):
        named = {name for name in named if not re.fullmatch(r"xyz-[0-9.]+\.tar\.gz", name)}
    assert named == shipped, "the README's download table and the release set name other files"


def test_a_release_set_holds_the_c_librarys_source_that_the_sboms_name(release_dir, tmp_path):
    if not (release_dir / "SHA256SUMS").exists():
        pytest.skip("not a release set: no SHA256SUMS")
    named = {}
    for sbom in sorted(p for p in release_dir.glob("xyz-*-linux-*.cdx.json") if not p.name.endswith(".vex.cdx.json")):
        for component in json.loads(sbom.read_text())["components"]:
            if component.get("name") == "glibc":
                for reference in component.get("externalReferences", []):
                    if reference["type"] == "source-distribution":
                        named[reference["url"]] = {h["alg"]: h["content"] for h in reference["hashes"]}
    assert any(name.endswith(".dsc") for name in named), "no SBOM names the C library's .dsc"
    for name, hashes in named.items():
        data = (release_dir / name).read_bytes()
        assert hashes["SHA-256"] == hashlib.sha256(data).hexdigest(), name
    dsc = next(name for name in named if name.endswith(".dsc"))
    unpacked = subprocess.run(["dpkg-source", "-x", str(release_dir / dsc), str(tmp_path / "glibc")],
                              capture_output=True, text=True)
    assert unpacked.returncode == 0, unpacked.stderr


def test_the_c_librarys_source_is_the_locks_file_for_file(release_dir):
    """Each file of the C library's source is the one that the lock pins,
    of its size and SHA-256, and there is no other: a pin of the
    repository, which no checksum of the set can move along."""
    if not (release_dir / "SHA256SUMS").exists():
        pytest.skip("not a release set: no SHA256SUMS")
    lock = tomllib.loads((platforms.SOURCE_DIR / "packaging" / "debian-lock.toml").read_text())
    pinned = {s["path"].rsplit("/", 1)[-1]: (s["size"], s["sha256"]) for s in lock.get("source", [])
              if s["source"] == "glibc"}
    assert pinned, "the lock pins no source of glibc"
    shipped = {p.name: (p.stat().st_size, hashlib.sha256(p.read_bytes()).hexdigest())
               for p in release_dir.iterdir() if p.name.startswith("glibc_")}
    assert shipped == pinned


@pytest.mark.parametrize("platform", platforms.PLATFORMS.values(), ids=platforms.PLATFORMS)
def test_the_readme_says_who_each_platform_runs_on(platform):
    """As its row of packaging/platforms.json says it, in the row of the
    README's download table that names its package."""
    readme = (platforms.SOURCE_DIR / "README.md").read_text()
    rows = [line for line in readme.splitlines()
            if re.match(rf"\| [^|]+ \| `xyz-[0-9.]+-{re.escape(platform.name)}\.(tar\.gz|zip)` \|", line)]
    assert len(rows) == 1, f"the README's download table has {len(rows)} rows for {platform.name}"
    assert f"| {platform.readme} |" in rows[0], \
        f"the README's row for {platform.name} does not say {platform.readme!r}, as its row of " \
        f"packaging/platforms.json does"


@pytest.fixture
def build_records(release_dir):
    """{path: python3-debian's BuildInfo} of a release set's build records;
    skipped where the folder is not a release set."""
    if not (release_dir / "SHA256SUMS").exists():
        pytest.skip("not a release set: no SHA256SUMS")
    records = {p: deb822.BuildInfo(p.read_text()) for p in sorted(release_dir.glob("*.buildinfo"))}
    assert records, "the set has no build record"
    return records


@pytest.fixture
def build_record(build_records):
    """(path, BuildInfo) of the record of this machine's architecture,
    which holds the files of no Debian architecture."""
    native = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                            text=True).stdout.strip()
    found = [(path, info) for path, info in build_records.items() if info["Architecture"] == native]
    assert len(found) == 1, f"{len(found)} records of {native}"
    return found[0]


@pytest.fixture
def source_archive(release_dir, build_record):
    """(version, path) of the source archive of the record's version;
    skipped where the set has none."""
    version = build_record[1]["Version"].rsplit("-", 1)[0]
    archive = release_dir / f"xyz-{version}.tar.gz"
    if not archive.exists():
        pytest.skip("no source archive: a set made where there is no git")
    return version, archive


def test_each_build_record_is_one_hosts_buildinfo_that_debians_tools_read(release_dir, build_records):
    """One record for each Debian architecture of the set, as
    dpkg-genbuildinfo writes one for each host: deb-buildinfo(5)'s required
    fields, read by python3-debian; its name as the format gives it; one
    architecture, plain Source (brackets are a binNMU's), a Build-Date;
    its checksums right, of its architecture's files; and every file of the
    set in one record but the C library's source, which no build made."""
    required = ["Format", "Source", "Binary", "Architecture", "Version", "Checksums-Md5", "Checksums-Sha1",
                "Checksums-Sha256", "Build-Architecture", "Build-Date", "Installed-Build-Depends"]
    debs = {re.fullmatch(r"xyz_[^_]+_([a-z0-9]+)\.deb", p.name)[1]: p.name for p in release_dir.glob("xyz_*.deb")}
    assert debs and sorted(info["Architecture"] for info in build_records.values()) == sorted(debs)
    listed = []
    for record, info in build_records.items():
        assert [f for f in required if f not in info] == [], record.name
        assert info.is_build_arch_any() and not info.is_build_source(), record.name
        assert info.get_binary() == ["xyz"], record.name
        assert info.get_source() == ("xyz", None), f"{record.name}: Source: {info['Source']}"
        assert info.get_build_date(), record.name
        assert record.name == f"xyz_{info['Version']}_{info['Architecture']}.buildinfo"
        assert info.relations["installed-build-depends"], f"{record.name}: no Installed-Build-Depends"
        assert "XYZ_" not in info["Environment"], f"{record.name}: a CMake setting in Environment"
        names = None
        for field, algorithm, key in (("Checksums-Md5", hashlib.md5, "md5"),
                                      ("Checksums-Sha1", hashlib.sha1, "sha1"),
                                      ("Checksums-Sha256", hashlib.sha256, "sha256")):
            files = {f["name"]: (f[key], int(f["size"])) for f in info[field]}
            assert names is None or sorted(files) == names, f"{record.name}: {field} lists other files"
            names = sorted(files)
            for name, (digest, size) in files.items():
                data = (release_dir / name).read_bytes()
                assert (algorithm(data).hexdigest(), len(data)) == (digest, size), f"{field}: {name}"
        assert debs[info["Architecture"]] in names, f"{record.name} does not list its .deb"
        listed += names
    source = {p.name for p in release_dir.iterdir() if p.name.startswith("glibc_")}
    assert source, "no C library source in the set"
    # The apt repository is made from the set's own Debian packages.
    made = sorted(p.name for p in release_dir.iterdir()
                  if p.name not in ("SHA256SUMS", "SHA256SUMS.asc", "apt") and p.suffix != ".buildinfo"
                  and p.name not in source)
    assert sorted(listed) == made, "the records do not list each file that the set's builds made once"


# The fields that the build record tool writes, in its order; the two in
# brackets only where they apply (a tainted build, a set made from git).
RECORD_FIELDS = ["Format", "Source", "Binary", "Architecture", "Version", "Checksums-Md5", "Checksums-Sha1",
                 "Checksums-Sha256", "Build-Origin", "Build-Architecture", "Build-Date", "[Build-Tainted-By]",
                 "Installed-Build-Depends", "Environment", "X-Build-Settings", "X-Source-Commit",
                 "[X-Source-Tree]", "X-Locked-Packages"]


def test_each_build_record_holds_the_fields_that_the_tool_writes_and_no_other(build_records):
    """Every field of a record, in its order, is one that the tool writes;
    its environment names the one variable that changes a byte of the set,
    its settings the tool's own, and its locked packages are the lock's of
    its architecture, each one."""
    lock = tomllib.loads((platforms.SOURCE_DIR / "packaging" / "debian-lock.toml").read_text())
    for path, info in build_records.items():
        present = [f for f in RECORD_FIELDS if f.strip("[]") in info]
        assert list(info) == [f.strip("[]") for f in present], f"{path.name}: the fields {list(info)}"
        assert [f for f in RECORD_FIELDS if not f.startswith("[") and f not in info] == []
        assert (info["Format"], info["Build-Origin"]) == ("1.0", "Debian"), path.name
        assert assignments(info["Environment"]) == ["SOURCE_DATE_EPOCH"], f"{path.name}: Environment"
        assert assignments(info["X-Build-Settings"]) == list(record_tool.SETTINGS), f"{path.name}: X-Build-Settings"
        locked = [f"{p['name']}:{p['architecture']} (= {p['version']}) sha256={p['sha256']}"
                  for p in lock.get("package", []) if p["architecture"] == info["Architecture"]]
        assert [line.strip().rstrip(",") for line in info["X-Locked-Packages"].splitlines() if line.strip()] == \
            locked, f"{path.name}: X-Locked-Packages is not the lock's for {info['Architecture']}"


def assignments(field):
    """The names of a record field's NAME="value" lines."""
    return [line.strip().split("=", 1)[0] for line in field.splitlines() if line.strip()]


def test_the_build_record_names_the_commit_of_the_source_archive_and_the_lock(build_record, source_archive):
    """The record's X-Source-Commit is the commit that the source archive was
    made from (git archive writes it into cmake/commit_time.txt), and its
    X-Locked-Packages are the pins of the lock in that archive."""
    info = build_record[1]
    version, archive = source_archive
    with tarfile.open(archive) as source:
        commit_file = source.extractfile(f"xyz-{version}/cmake/commit_time.txt").read().decode()
        lock = tomllib.loads(source.extractfile(f"xyz-{version}/packaging/debian-lock.toml").read().decode())
    archived = re.search(r"^commit ([0-9a-f]{40})$", commit_file, re.M)
    assert archived, f"the source archive's cmake/commit_time.txt names no commit: {commit_file!r}"
    assert info["X-Source-Commit"] == archived[1], "the record and the source archive name other commits"
    pinned = [f"{p['name']}:{p['architecture']} (= {p['version']}) sha256={p['sha256']}" for p in lock["package"]
              if p["architecture"] == info["Architecture"]]
    assert [line.strip().rstrip(",") for line in info["X-Locked-Packages"].strip().splitlines()] == pinned


def test_the_source_archive_is_the_tree_of_the_records_commit(build_record, source_archive, tmp_path):
    """The archive unpacked, with the one file that git archive writes into
    (export-subst: cmake/commit_time.txt) given back its formats, is the
    tree that the record names: git, run on it, gives that tree's hash."""
    info = build_record[1]
    version, archive = source_archive
    assert "X-Source-Tree" in info, "the record names no source tree"
    with tarfile.open(archive) as source:
        source.extractall(tmp_path)
    tree = tmp_path / f"xyz-{version}"
    attributes = (tree / ".gitattributes").read_text()
    assert re.findall(r"^(\S+) export-subst$", attributes, re.M) == ["cmake/commit_time.txt"], \
        "another file takes git archive's formats: this check gives back only cmake/commit_time.txt's"
    commit_time = tree / "cmake" / "commit_time.txt"
    text = re.sub(r"^[0-9]+$", "$Format:%ct$", commit_time.read_text(), count=1, flags=re.M)
    commit_time.write_text(re.sub(r"^commit [0-9a-f]{40}$", "commit $Format:%H$", text, count=1, flags=re.M))
    git = {**os.environ, "GIT_DIR": str(tmp_path / "git"), "GIT_WORK_TREE": str(tree)}
    subprocess.run(["git", "init", "-q"], env=git, check=True)
    subprocess.run(["git", "add", "-A"], env=git, check=True)
    made = subprocess.run(["git", "write-tree"], env=git, check=True, capture_output=True, text=True).stdout
    assert made.strip() == info["X-Source-Tree"], "the source archive is not the tree of the record's commit"


def test_the_records_tree_is_the_tree_of_its_commit_where_git_has_it(build_record):
    """Where these checks run from a checkout that has the record's
    commit, that commit's tree is the record's X-Source-Tree."""
    info = build_record[1]
    commit = info["X-Source-Commit"]
    if "X-Source-Tree" not in info:
        pytest.skip("a set made where there is no git: its record names no tree")
    found = subprocess.run(["git", "rev-parse", "-q", "--verify", f"{commit}^{{tree}}"], cwd=platforms.SOURCE_DIR,
                           capture_output=True, text=True)
    if found.returncode != 0:
        pytest.skip(f"this checkout has no commit {commit}: the record's tree is checked where git has it")
    assert info.get("X-Source-Tree") == found.stdout.strip(), f"X-Source-Tree is not the tree of {commit}"


def owning_package(command):
    """The installed package that ships the program `command` on PATH."""
    found = shutil.which(command)
    assert found, f"no {command} on PATH"
    for path in dict.fromkeys([found, os.path.realpath(found)]):
        # merged /usr: dpkg knows the file by its path under /usr or /.
        for candidate in dict.fromkeys([path, re.sub(r"^/usr/", "/", path), "/usr" + path]):
            listed = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
            if listed.returncode == 0:
                return listed.stdout.split(":", 1)[0].split(",")[0].strip()
    raise AssertionError(f"no installed package ships {found}")


def installed():
    """{"name" or "name:arch": (version, [dependency names])} of this
    machine's installed packages, as dpkg-query gives them."""
    native = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                            text=True).stdout.strip()
    listed = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Abbrev}\t${Package}\t${Architecture}\t"
                             "${Version}\t${Pre-Depends}, ${Depends}\n"], capture_output=True, text=True).stdout
    found = {}
    for line in listed.splitlines():
        status, name, architecture, version, depends = line.split("\t")
        if not status.startswith("ii"):
            continue
        key = name if architecture in (native, "all") else f"{name}:{architecture}"
        names = [re.match(r"\s*([^\s:(|]+)", alternative)[1] for relation in depends.split(",")
                 for alternative in relation.split("|") if alternative.strip()]
        found[key] = (version, names)
    return found


def test_each_build_record_is_the_release_and_this_machine(build_records, release_dir):
    """The record's SOURCE_DATE_EPOCH is the packages' time, as their SBOMs
    give it; and where this is the machine that made the set (every package
    of the record is installed here), each package has the recorded version,
    and the record lists every installed package that a listed one depends
    on, as dpkg-genbuildinfo's closure does."""
    sboms = [json.loads(p.read_text()) for p in sorted(release_dir.glob("*.cdx.json"))
             if not p.name.endswith(".vex.cdx.json")]
    times = {s["metadata"]["timestamp"] for s in sboms}
    assert len(times) == 1, f"the SBOMs give {len(times)} times"
    epoch = int(datetime.datetime.fromisoformat(times.pop().replace("Z", "+00:00")).timestamp())
    machine = installed()
    for path, info in build_records.items():
        environment = dict(line.strip().split("=", 1) for line in info["Environment"].split("\n") if line.strip())
        assert environment.get("SOURCE_DATE_EPOCH") == f'"{epoch}"', \
            f"{path.name}: SOURCE_DATE_EPOCH is {environment.get('SOURCE_DATE_EPOCH')}, the packages' time {epoch}"
        listed = {r[0]["name"] + (f":{r[0]['archqual']}" if r[0].get("archqual") else ""): r[0]["version"][1]
                  for r in info.relations["installed-build-depends"]}
        if any(name not in machine for name in listed):
            pytest.skip("not the machine that made the set: its packages are not all installed here")
        for name, version in listed.items():
            assert machine[name][0] == version, f"{path.name}: {name} (= {version}), but {machine[name][0]} is installed"
        bare = {name.split(":")[0] for name in listed}
        # The programs that the release command runs besides the builds'
        # own, each by the package that ships it here.
        for command in record_tool.COMMANDS:
            owner = owning_package(command)
            assert owner in bare, f"{path.name}: lists no {owner}, whose {command} made the set"
        for name in listed:
            for needed in machine[name][1]:
                if needed in machine:
                    assert needed in bare, f"{path.name}: lists {name}, but not {needed}, which it depends on"


def test_the_source_offer_names_the_c_library_files_of_the_set(release_dir):
    """The notices of each Linux package and the copyright file of each
    Debian package name, as the C library's complete source, exactly the
    set's glibc files."""
    if not (release_dir / "SHA256SUMS").exists():
        pytest.skip("not a release set: no SHA256SUMS")
    in_set = sorted(p.name for p in release_dir.glob("glibc_*"))
    texts = {}
    for tarball in sorted(release_dir.glob("xyz-*-linux-*.tar.gz")):
        top = tarball.name[:-len(".tar.gz")]
        with tarfile.open(tarball) as archive:
            texts[tarball.name] = archive.extractfile(f"{top}/share/doc/xyz/THIRD-PARTY-NOTICES").read().decode()
    for deb in sorted(release_dir.glob("xyz_*.deb")):
        files = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(deb)], check=True, capture_output=True).stdout
        with tarfile.open(fileobj=io.BytesIO(files)) as archive:
            texts[deb.name] = archive.extractfile("./usr/share/doc/xyz/copyright").read().decode()
    assert texts, "no Linux package in the set"
    for name, text in texts.items():
        named = sorted(set(re.findall(r"\bglibc_[^\s`']+\.(?:dsc|tar\.xz)\b", text)))
        assert named == in_set, f"{name} offers the C library's source as {named}; the set holds {in_set}"
