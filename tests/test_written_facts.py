# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The facts that change, wherever the tree's prose copies them, against
their one source: the project's version (CMakeLists.txt's project()), the
Debian versions of the locked packages (packaging/debian-lock.toml, and
the newer ones that packaging/vulnerabilities.toml answers for), and how
many platforms, Linux platforms, Debian architectures and presets there
are (packaging/platforms.json). Each failure names the file and line.
CHANGELOG.md is history, and the tests keep their own fixed examples."""

import json
import pathlib
import re
import shutil
import subprocess
import tomllib

import written_facts
from written_facts import VERSION

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[1]

NUMBERS = {"one": 1, "two": 2, "three": 3, "four": 4, "five": 5, "six": 6, "both": 2}
# "the three X" or "both X": a count of the tree's own things.
COUNTED = re.compile(r"\b(?:[Tt]he (two|three|four|five|six)|([Bb]oth))\s+((?:Linux |release |Debian |configure )?"
                     r"(?:architectures|platforms|presets|programs|packages))\b")
# Measurements of given releases, which name them: there an earlier
# release (a heading of CHANGELOG.md) is history, not a stale copy.
HISTORY = ("docs/speed.md",)
# A Debian revision of a security update, alone or in a whole version.
DEBIAN_UPDATE = re.compile(r"(?:[0-9][0-9a-z.:~]*-[0-9][0-9a-z.~]*\+)?deb\d+u\d+")


def project_version():
    return written_facts.project_version(SOURCE_DIR)


def released_versions():
    return set(re.findall(r"(?m)^## \[(\d+\.\d+\.\d+)\]", (SOURCE_DIR / "CHANGELOG.md").read_text()))


def known_debian_versions():
    """Each locked package's version and source version, and each version
    that the VEX table names; with their deb<N>u<M> parts."""
    lock = tomllib.loads((SOURCE_DIR / "packaging" / "debian-lock.toml").read_text())
    versions = {p[field] for p in lock["package"] for field in ("version", "source_version")}
    table = (SOURCE_DIR / "packaging" / "vulnerabilities.toml").read_text()
    versions |= set(DEBIAN_UPDATE.findall(table))
    return versions | {re.search(r"deb\d+u\d+", v)[0] for v in versions if re.search(r"deb\d+u\d+", v)}


def counts():
    rows = json.loads((SOURCE_DIR / "packaging" / "platforms.json").read_text())["platforms"]
    linux = [r for r in rows if r["layout"] == "linux"]
    presets = len({r["preset"] for r in rows})
    return {"platforms": len(rows), "Linux platforms": len(linux), "architectures": len(linux),
            "Debian architectures": len(linux), "programs": len(linux), "Linux programs": len(linux),
            "packages": len(rows), "Linux packages": len(linux), "Debian packages": len(linux),
            "release platforms": len(rows), "presets": presets, "release presets": presets,
            "configure presets": presets}


def source_files():
    return written_facts.source_files(SOURCE_DIR)


def prose_files():
    return written_facts.prose_files(SOURCE_DIR)


def contradictions(files, version, debian_versions, counted, released=()):
    found = []
    for path in files:
        name = str(path.relative_to(SOURCE_DIR))
        history = set(released) if name in HISTORY else set()
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            where = f"{name}:{number}"
            for named in (a or b for a, b in VERSION.findall(line)):
                if named != version and named not in history:
                    found.append(f"{where}: names version {named}, but this is {version} (CMakeLists.txt)")
            for named in DEBIAN_UPDATE.findall(line):
                if named not in debian_versions:
                    found.append(f"{where}: names {named}, which neither packaging/debian-lock.toml nor "
                                 f"packaging/vulnerabilities.toml names")
            for word, both, things in COUNTED.findall(line):
                said = NUMBERS[(word or both).lower()]
                if things in counted and said != counted[things]:
                    found.append(f"{where}: says {word or both} {things}, but packaging/platforms.json gives "
                                 f"{counted[things]}")
    return list(dict.fromkeys(found))


def test_the_prose_states_the_trees_facts():
    files = prose_files()
    assert len(files) > 20, f"only {len(files)} files to read"
    found = contradictions(files, project_version(), known_debian_versions(), counts(), released_versions())
    assert not found, "\n".join(found)


def test_each_kind_of_contradiction_is_found(tmp_path):
    """The checks themselves, on lines that each contradict the tree."""
    page = tmp_path / "page.md"
    page.write_text("Download xyz-1.5.0-win32.zip.\nThe lock has glibc 2.36-9+deb12u13.\n"
                    "Both architectures link it.\nThe three presets build it.\nxyz_1.6.0-1_amd64.deb, "
                    "version 1.6.0, deb12u14, the four platforms.\n1.5.0's lock, as for 1.4.0.\n")
    global SOURCE_DIR
    kept, SOURCE_DIR = SOURCE_DIR, tmp_path
    try:
        found = contradictions([page], "1.6.0", {"2.36-9+deb12u14", "deb12u14"},
                               {"architectures": 3, "presets": 4, "platforms": 4})
    finally:
        SOURCE_DIR = kept
    assert found == ["page.md:1: names version 1.5.0, but this is 1.6.0 (CMakeLists.txt)",
                     "page.md:2: names 2.36-9+deb12u13, which neither packaging/debian-lock.toml nor "
                     "packaging/vulnerabilities.toml names",
                     "page.md:3: says Both architectures, but packaging/platforms.json gives 3",
                     "page.md:4: says three presets, but packaging/platforms.json gives 4",
                     "page.md:6: names version 1.5.0, but this is 1.6.0 (CMakeLists.txt)",
                     "page.md:6: names version 1.4.0, but this is 1.6.0 (CMakeLists.txt)"]


def test_the_version_bump_moves_every_copy_in_one_command(tmp_path):
    """The bump command, run in a copy of the tree, leaves the docs check
    nothing to find, and dates the release in CMakeLists.txt and
    CHANGELOG.md."""
    global SOURCE_DIR
    copy = tmp_path / "tree"
    for name in source_files():
        (copy / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(SOURCE_DIR / name, copy / name)
    subprocess.run(["cmake", "-DVERSION=9.8.7", "-DDATE=2030-01-02", "-P", "cmake/bump_version.cmake"], cwd=copy,
                   check=True, capture_output=True)
    kept, SOURCE_DIR = SOURCE_DIR, copy
    try:
        assert project_version() == "9.8.7"
        found = contradictions(prose_files(), "9.8.7", known_debian_versions(), counts(), released_versions())
    finally:
        SOURCE_DIR = kept
    assert found == []
    assert "set(XYZ_RELEASE_DATE 2030-01-02)" in (copy / "CMakeLists.txt").read_text()
    assert "\n## [9.8.7] - 2030-01-02\n" in (copy / "CHANGELOG.md").read_text()


def test_add_a_test_case_names_every_table_of_cases():
    """The task page's table of the tests' tables against the sources:
    every INSTANTIATE_TEST_SUITE_P list, each in its file."""
    found = set()
    for source in sorted((SOURCE_DIR / "tests").glob("*.cpp")):
        for suite in re.findall(r"INSTANTIATE_TEST_SUITE_P\(\s*\w+,\s*(\w+),", source.read_text()):
            found.add((suite, f"tests/{source.name}"))
    page = (SOURCE_DIR / "docs" / "maintaining.md").read_text()
    section = page[page.index("## Add a test case"):]
    section = section[:section.index("\n## ", 1)]
    listed = set(re.findall(r"^   \| `(\w+)` \| `(tests/[\w.]+)` \|", section, re.M))
    assert len(found) >= 8 and listed == found


def anchor(heading):
    """The anchor that GitHub gives a heading."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def test_each_link_between_the_pages_reaches_its_page_and_heading():
    pages = [SOURCE_DIR / "README.md", SOURCE_DIR / "tests" / "FAULTS.md", *sorted((SOURCE_DIR / "docs").glob("*.md"))]
    links = 0
    for page in pages:
        for number, line in enumerate(page.read_text().splitlines(), 1):
            for target in re.findall(r"\]\(([^)\s]+)\)", line):
                if re.match(r"[a-z]+:", target):
                    continue
                path, _, fragment = target.partition("#")
                linked = (page.parent / path).resolve() if path else page
                where = f"{page.relative_to(SOURCE_DIR)}:{number}"
                assert linked.exists(), f"{where}: {target}: no such file"
                if fragment:
                    headings = re.findall(r"(?m)^#+ (.*)$", linked.read_text())
                    assert fragment in {anchor(h) for h in headings}, f"{where}: {target}: no such heading"
                links += 1
    assert links > 10, f"only {links} links between the pages"


def test_the_number_syntax_table_is_the_whole_run_tests_record():
    """docs/developing.md's table of what each C++ library takes as a number
    against the record that the number_syntax cases hold it to: for each
    input of a case, the libraries that the table says take it are those
    that the case names."""
    source = (SOURCE_DIR / "tests" / "console_test.cpp").read_text()
    measured = re.search(r"measured_libraries\(\)\n\{\n    return \{([^}]*)\};", source)[1]
    measured = re.findall(r'"([^"]+)"', measured)
    cases = re.findall(r'number_case\{"\w+", "([^"]+)", (measured_libraries\(\)|\{[^}]*\})\}', source)
    assert len(cases) >= 5, f"only {len(cases)} number_syntax cases read from tests/console_test.cpp"
    page = (SOURCE_DIR / "docs" / "developing.md").read_text()
    section = page[page.index("## The number syntax is the C++ library's"):]
    rows = [line for line in section.split("\n\n")[2].splitlines() if line.startswith("| `")]
    header = section.split("\n\n")[2].splitlines()[0]
    # "libstdc++ 10, 12, 14 (GCC; ...)": a library and its versions.
    columns = []
    for cell in header.strip("|").split("|")[1:]:
        name, versions = re.match(r"\s*(\S+) ([\d, ]+)", cell).groups()
        columns.append([f"{name} {v.strip()}" for v in versions.split(",") if v.strip()])
    assert sorted(sum(columns, [])) == sorted(measured)
    table = {}
    for row in rows:
        cells = [c.strip() for c in row.strip("|").split("|")]
        takes = [lib for column, cell in zip(columns, cells[1:]) if cell.startswith("a number") for lib in column]
        for entry in re.findall(r"`([^`]+)`", cells[0]):
            table[entry] = sorted(takes)
    for entry, libraries in cases:
        named = measured if libraries == "measured_libraries()" else re.findall(r'"([^"]+)"', libraries)
        assert entry in table, f"docs/developing.md's number syntax table has no row for `{entry}`"
        assert table[entry] == sorted(named), \
            f"`{entry}`: the table says {table[entry]} take it as a number, tests/console_test.cpp {sorted(named)}"


def test_the_platform_fields_table_names_each_field_of_a_row():
    rows = json.loads((SOURCE_DIR / "packaging" / "platforms.json").read_text())["platforms"]
    page = (SOURCE_DIR / "docs" / "developing.md").read_text()
    section = page[page.index("## Release platforms"):]
    table = section[section.index("| field | what |"):].split("\n\n")[0]
    named = [f for line in table.splitlines()[2:] for f in re.findall(r"`(\w+)`", line.split("|")[1])]
    assert sorted(named) == sorted(rows[0]), "docs/developing.md's table of a platform's fields is not the rows'"


def test_the_ci_table_names_each_stage_in_its_order():
    listed = subprocess.run(["bash", str(SOURCE_DIR / ".ci" / "run"), "list"], capture_output=True, text=True,
                            check=True).stdout.split()
    page = (SOURCE_DIR / "docs" / "ci.md").read_text()
    table = page[page.index("| stage | what it checks | two cores, s | alone |"):].split("\n\n")[0]
    named = [re.match(r"\| `(\w+)` \|", line)[1] for line in table.splitlines()[2:]]
    assert named == listed, f"docs/ci.md's CI table names {named}; .ci/run list gives {listed}"


def test_the_sysroot_tools_command_table_names_each_command():
    """docs/debian.md's table of the debian_sysroot commands against the
    commands that the tool's own help lists."""
    help_text = subprocess.run(["/usr/bin/python3", "-B", "-m", "debian_sysroot", "--help"], capture_output=True,
                               text=True, check=True, cwd=SOURCE_DIR,
                               env={"PYTHONPATH": str(SOURCE_DIR / "tools"), "PATH": "/usr/bin:/bin"}).stdout
    commands = re.search(r"\{([a-z,]+)\}", help_text)[1].split(",")
    page = (SOURCE_DIR / "docs" / "debian.md").read_text()
    table = page[page.index("| command | what | reads the archive's index |"):].split("\n\n")[0]
    named = [re.match(r"\| `(\w+)", line)[1] for line in table.splitlines()[2:]]
    assert named == commands, f"docs/debian.md's table of the sysroot tool names {named}; its help, {commands}"


def test_each_cmake_function_that_the_docs_name_is_defined():
    """A function that the docs name, `xyz_name()`, is defined in some
    CMake file of the tree; one named after its module, "`module.cmake`:
    `xyz_name`", in that module."""
    defined = {}
    for path in [SOURCE_DIR / "CMakeLists.txt", *sorted((SOURCE_DIR / "cmake").glob("*.cmake"))]:
        for name in re.findall(r"^\s*function\((\w+)", path.read_text(), re.M):
            defined.setdefault(name, set()).add(path.name)
    faults, named = [], 0
    for page in sorted((SOURCE_DIR / "docs").glob("*.md")):
        text = page.read_text()
        for name in re.findall(r"`(xyz_\w+)\(\)`", text):
            named += 1
            if name not in defined:
                faults.append(f"{page.name}: `{name}()` is defined in no CMake file")
        for module, names in re.findall(r"`(\w+\.cmake)`: ((?:`xyz_\w+`(?:, )?)+)", text):
            for name in re.findall(r"`(xyz_\w+)`", names):
                named += 1
                if module not in defined.get(name, set()):
                    faults.append(f"{page.name}: `{name}` is not defined in cmake/{module}")
    assert named >= 5, f"only {named} CMake functions named in the docs"
    assert not faults, "\n".join(faults)
