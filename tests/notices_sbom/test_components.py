# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

import dataclasses
import json
import os.path
import pathlib

import pytest

from notices_sbom import components
from notices_sbom import debian_facts
from notices_sbom import licences
from notices_sbom import link_map
from notices_sbom import model
from notices_sbom import notices
from notices_sbom import sbom
from notices_sbom import table as tables
from notices_sbom import vex
from notices_sbom import UnknownText

HERE = pathlib.Path(__file__).parent


def entry(name, **fields):
    """A component of the table, with what these tests do not look at left
    empty."""
    return tables.ComponentEntry(name=name, packages=fields.pop("packages", ""), manufacturer="",
                                 website="", upstream=tables.Upstream(name, name), **fields)


def table(components=(), sources=(), texts=()):
    return tables.Table(tuple(components), tuple(sources), tuple(texts))


def package(name, source="src", version="1.0-1"):
    return debian_facts.Package(name, "amd64", version, source, version, ())


@pytest.fixture
def placer(tmp_path, monkeypatch):
    """A source tree with strtof.c in two folders, and an archive with a
    member of that name for each."""
    (tmp_path / "tree.txt").write_text("crt/gdtoa/strtof.c\ncrt/stdio/strtof.c\ncrt/misc/once.c\n")
    archive = [
        {"name": "once.o", "file": "once.c", "defines": {"_once"}},
        {"name": "strtof.o", "file": "strtof.c", "defines": {"___strtof", "___mingw_strtof"}},
        {"name": "strtof.o", "file": "strtof.c", "defines": {"_strtof"}},
    ]
    monkeypatch.setattr(components, "archive_members", lambda path, objdump: archive)
    choices = [tables.SourceChoice("strtof.c", "__mingw_strtof", "crt/gdtoa/strtof.c"),
               tables.SourceChoice("strtof.c", "strtof", "crt/stdio/strtof.c")]
    component = components.Component(entry("runtime", subpath="crt", source_tree="tree.txt"))
    return components.SourcePlacer(component, table(sources=choices), tmp_path, "objdump")


@pytest.mark.parametrize("symbol, path", [("__mingw_strtof", "crt/gdtoa/strtof.c"),
                                          ("strtof", "crt/stdio/strtof.c")])
def test_a_member_of_a_shared_name_is_placed_by_what_it_defines(placer, symbol, path):
    member = link_map.Member("/lib/libmingwex.a", "strtof.o", "main.o", symbol)
    assert placer.place(member) == (path, [])


def test_a_member_that_defines_nothing_wanted_fails(placer):
    member = link_map.Member("/lib/libmingwex.a", "strtof.o", "main.o", "strtod")
    with pytest.raises(components.LinkError, match="0 members of that name define strtod"):
        placer.place(member)


def test_a_unique_name_needs_no_decision(placer):
    assert placer.place(link_map.Member("/lib/libmingwex.a", "once.o", "main.o", "once")) == \
        ("crt/misc/once.c", [])


@pytest.fixture
def owned(monkeypatch):
    owners = {"/lib/libc.a": "libc6-dev", "/lib/libstdc++.a": "libstdc++-12-dev",
              "/lib/libgtest.a": "libgtest-dev"}
    monkeypatch.setattr(debian_facts, "owner", owners.get)
    monkeypatch.setattr(debian_facts, "package", lambda name: package(name, source=name))


# The part of a map under which ld lists the files it loaded.
SCRIPT = "Linker script and memory map\n\n"

TABLE = table([entry("C library", packages="^libc6-dev$", c_library=True),
               entry("C++ library", packages="^libstdc\\+\\+-12-dev$")])


def test_every_linked_file_must_be_covered(owned):
    the_map = link_map.parse(SCRIPT + "LOAD main.o\nLOAD /lib/stray.o\nLOAD /lib/libgtest.a\n")
    the_map.objects += ["/lib/libgtest.a"]
    with pytest.raises(components.LinkError) as failure:
        components.inventory(the_map, TABLE, HERE, "/build", [], "objdump")
    assert "/lib/stray.o: no Debian package owns it" in str(failure.value)
    assert "/lib/libgtest.a: from Debian package libgtest-dev, which no component" in str(failure.value)


def test_a_dynamic_link_fails_saying_releases_link_statically(owned):
    the_map = link_map.parse(SCRIPT + "LOAD main.o\nLOAD /lib/libc.so.6\n")
    with pytest.raises(components.LinkError, match="Release builds link statically"):
        components.inventory(the_map, TABLE, HERE, "/build", [], "objdump")


def test_a_member_that_pulls_in_another_components_member_is_an_edge(owned, monkeypatch):
    the_map = link_map.parse(
        "Archive member included to satisfy reference by file (symbol)\n\n"
        "/lib/libstdc++.a(ios_init.o)\n                              main.o (std::ios_base::Init)\n"
        "/lib/libc.a(strtof.o)\n                              /lib/libstdc++.a(ios_init.o) (strtof)\n"
        "/lib/libc.a(errno.o)\n                              /lib/libc.a(strtof.o) (errno)\n\n"
        "Discarded input sections\n\n" + SCRIPT + "LOAD main.o\n")
    linked = components.inventory(the_map, TABLE, HERE, "/build", [], "objdump")
    assert [c.name for c in linked] == ["C library", "C++ library"]
    monkeypatch.setattr(sbom, "file_hashes", lambda path: [])
    monkeypatch.setattr(sbom, "distro", lambda: "debian-12")
    monkeypatch.setattr(debian_facts, "dpkg_version", lambda: "1")
    for c in linked:
        c.entry = dataclasses.replace(c.entry, upstream=tables.Upstream(c.name, c.package.source),
                                      manufacturer="m", website="https://example.org/")
        c.licence = "MIT"
    monkeypatch.setattr(sbom, "linked_symbols", lambda the_map, paths, nm: sbom.Symbols({}, {}, {}, {}))
    monkeypatch.setattr(vex, "statements", lambda *args: [])
    facts = sbom.facts(linked, the_map, type("release", (), {"linker": "", "compiler": "", "objdump": "objdump",
                                                             "program": "bin/xyz"}),
                       licences.Expressions(TABLE), vex.Table((), ()))
    where = os.path.realpath("/lib")[1:]  # /usr/lib where /lib is a link to it
    libc = f"pkg:deb/debian/libc6-dev@1.0-1?arch=amd64&distro=debian-12#{where}/libc.a"
    libstdcxx = f"pkg:deb/debian/libstdc%2B%2B-12-dev@1.0-1?arch=amd64&distro=debian-12#{where}/libstdc%2B%2B.a"
    # The C library's own member pulling in another is no edge.
    assert facts.edges == {"program": [libstdcxx], libstdcxx: [libc]}
    # Kept between the build and cpack as JSON, and read back the same;
    # a field that the reader does not know fails, naming it.
    kept = json.loads(json.dumps(model.to_json(facts)))
    assert model.load(kept, "kept") == facts
    kept["components"][1]["files"][0]["size"] = 1
    with pytest.raises(UnknownText, match=r"kept: components: files: fields \['size'\] are missing or unknown"):
        model.load(kept, "kept")


def test_a_c_library_that_the_builder_supplied_keeps_its_notice(owned):
    """Relinked with XYZ_LIBC_DIR: the C library is still named, with the
    files supplied in place of Debian's package."""
    the_map = link_map.parse(
        "Archive member included to satisfy reference by file (symbol)\n\n"
        "/mine/libc.a(printf.o)\n                              /lib/libstdc++.a(ios_init.o) (printf)\n"
        "/lib/libstdc++.a(ios_init.o)\n                              main.o (std::ios_base::Init)\n\n"
        "Discarded input sections\n\n" + SCRIPT + "LOAD /mine/rcrt1.o\n")
    linked = components.inventory(the_map, TABLE, HERE, "/build", ["/mine"], "objdump")
    libc = linked[0]
    assert (libc.name, libc.package, libc.supplied) == ("C library", None, ["/mine/libc.a", "/mine/rcrt1.o"])
    assert [c.name for c in linked] == ["C library", "C++ library"]


def test_the_notices_name_what_the_builder_supplied(owned):
    the_map = link_map.parse(SCRIPT + "LOAD /mine/rcrt1.o\n")
    texts = [tables.Text("LicenseRef-x", "x"), tables.Text("LGPL-2.1-or-later", "LGPL")]
    libc_table = table([entry("GNU C Library", packages="^libc6-dev$", c_library=True,
                              licence="LGPL-2.1-or-later AND LicenseRef-x",
                              supplied_licence="LGPL-2.1-or-later", copyright=("(C) FSF",))], texts=texts)
    libc = components.inventory(the_map, libc_table, HERE, "/build", ["/mine"], "objdump")[0]
    components.settle_licences([libc], libc_table, HERE, "objdump", licences.Expressions(libc_table))
    settings = type("settings", (), {"relink_preset": "release", "version": "1", "build_system": "Debian 12",
                                 "start_files": "rcrt1.o, crti.o, crtn.o"})
    section = notices.component_section(libc, settings)
    assert "  Supplied:  /mine/rcrt1.o\n             by whoever built this program (XYZ_LIBC_DIR)" in section
    assert "  Licence:   LGPL-2.1-or-later\n" in section
    assert "Source:" not in section and "apt-get source" not in section
