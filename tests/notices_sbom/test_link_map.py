# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

import pytest

from notices_sbom import link_map

MEMBERS = "Archive member included to satisfy reference by file (symbol)\n\n"
SCRIPT = "Linker script and memory map\n\n"
# Two members named strtof.o in one archive: the map names the member once,
# with the symbol that pulled it in. A member that --whole-archive took has
# no referrer, and a short name has its reference on its own line.
EXCERPT = MEMBERS + """\
/lib/libmingwex.a(lib32_libmingwex_a-strtof.o)
                              /lib/libstdc++.a(c++locale.o) (__mingw_strtof)
/lib/libstdc++.a(c++locale.o)
                              CMakeFiles/xyz.dir/src/main.cpp.obj (symbol from plugin) (std::locale::classic())
/lib/libc.a(strtof128_l.o)
                              /lib/libstdc++.a(c++locale.o) (strtof128)
/lib/libbar.a(extra.o)
                              (--whole-archive)
libq.a(q.o)                   main.o (q)

Discarded input sections

""" + SCRIPT + """\
LOAD /lib/crt2.o
LOAD CMakeFiles/xyz.dir/src/main.cpp.obj
LOAD /lib/libstdc++.a
LOAD /lib/libmingwex.a
LOAD dll stuff
"""


def test_members_with_what_pulled_them_in():
    the_map = link_map.parse(EXCERPT)
    assert [(m.label, m.wanted_by, m.symbol) for m in the_map.members] == [
        ("/lib/libmingwex.a(lib32_libmingwex_a-strtof.o)", "/lib/libstdc++.a(c++locale.o)",
         "__mingw_strtof"),
        ("/lib/libstdc++.a(c++locale.o)", "CMakeFiles/xyz.dir/src/main.cpp.obj",
         "std::locale::classic()"),
        ("/lib/libc.a(strtof128_l.o)", "/lib/libstdc++.a(c++locale.o)", "strtof128"),
        ("/lib/libbar.a(extra.o)", "", ""),
        ("libq.a(q.o)", "main.o", "q"),
    ]
    # Archives in the order of their first member, then the objects; no
    # archive from LOAD alone, and not the linker's own "dll stuff".
    assert the_map.files() == ["/lib/libmingwex.a", "/lib/libstdc++.a", "/lib/libc.a", "/lib/libbar.a",
                               "libq.a", "/lib/crt2.o", "CMakeFiles/xyz.dir/src/main.cpp.obj"]
    assert the_map.shared == []


@pytest.mark.parametrize("folder", ["/My Projects/lib", "/home/josé/x y z/lib"])
def test_paths_with_spaces_and_other_letters_are_read_as_they_are(folder):
    """The build folder's path is in the map's every line: one with a space
    or a letter beyond ASCII reads as /lib does. (A member's long name
    then puts its reference on the next line.)"""
    the_map = link_map.parse(EXCERPT.replace("/lib/", f"{folder}/"))
    plain = link_map.parse(EXCERPT)
    assert [(m.label, m.wanted_by, m.symbol) for m in the_map.members] == [
        (m.label.replace("/lib/", f"{folder}/"), m.wanted_by.replace("/lib/", f"{folder}/"), m.symbol)
        for m in plain.members]
    assert the_map.files() == [f.replace("/lib/", f"{folder}/") for f in plain.files()]


def test_shared_libraries_are_told_apart():
    the_map = link_map.parse(SCRIPT + "LOAD main.o\nLOAD /usr/lib/libstdc++.so\nLOAD /lib/libc.so.6\n")
    assert the_map.shared == ["/usr/lib/libstdc++.so", "/lib/libc.so.6"]
    assert the_map.objects == ["main.o"]


# Text that the reader does not know, and where it says the fault lies:
# a shorter list of members would drop their licences from the notices.
UNKNOWN = [
    # ld in a French locale.
    ("Membre d'archive inclu pour satisfaire la référence par fichier (symbole)\n\n"
     "/lib/libc.a(printf.o)\n                              main.o (printf)\n\n" + SCRIPT + "LOAD main.o\n",
     "x.map:1: not a heading of GNU ld's map in English: \"Membre d'archive"),
    (MEMBERS + "/lib/libc.a(printf.o)\n                              main.o\n\n" + SCRIPT,
     "x.map:4: not a reference to a member: '  "),
    (MEMBERS + "/lib/libc.a(printf.o)\n/lib/libc.a(puts.o)\n                              main.o (puts)\n",
     "x.map:3: an archive member with no reference under it: '/lib/libc.a(printf.o)'"),
    (MEMBERS + "                              main.o (puts)\n", "x.map:3: a reference under no archive member"),
    (MEMBERS + "/lib/libc.a(printf.o)\n                              main.o (printf)\n"
     "Membres inclus\n", "x.map:5: not an archive member: 'Membres inclus'"),
    (MEMBERS + "/lib/libc.a(printf.o)\n                              main.o (printf)\n",
     "x.map:4: the archive members run to the end, with no part after them"),
    (MEMBERS + "Discarded input sections\n\n" + SCRIPT + "LOAD main.o\n",
     "x.map:1: a heading of archive members with none under it"),
    (MEMBERS + "/lib/libc.a(printf.o)\n                              main.o (printf)\n\nDiscarded input sections\n",
     "x.map: no heading 'Linker script and memory map'"),
    (SCRIPT + "LOAD /lib/libc.a\n", "x.map: no object file loaded"),
    ("", "x.map:1: not a heading of GNU ld's map in English: ''"),
]


@pytest.mark.parametrize("text, message", UNKNOWN, ids=range(len(UNKNOWN)))
def test_text_it_does_not_know_fails_naming_the_line(text, message):
    with pytest.raises(link_map.MapError) as failure:
        link_map.parse(text, "x.map")
    assert str(failure.value).startswith(message)


def test_what_the_project_built():
    cases = [("CMakeFiles/xyz.dir/src/main.cpp.o", True), ("/tmp/ccX.ltrans0.ltrans.o", True),
             ("/build/libxyz_vector.a", True), ("/build/../build/x.o", True),
             ("/mylibc/libc.a", False), ("/usr/lib/libc.a", False), ("/buildx/y.o", False)]
    for path, own in cases:
        assert link_map.built_here(path, "/build") is own, path


def test_the_code_sections_and_where_they_lie():
    """Each .text input section with its address, size and file, on one
    line or, with a long name, on two; not the empty ones, not the
    discarded ones (before the memory map), and not from the linker's
    own stubs."""
    the_map = link_map.parse(MEMBERS + """\
libq.a(q.o)                   main.o (q)

Discarded input sections

 .text.unused   0x0000000000000000       0x40 main.o

""" + SCRIPT + """\
LOAD /lib/crt1.o
LOAD /tmp/cc1.ltrans0.ltrans.o
LOAD libq.a
LOAD linker stubs
 .text          0x0000000000401000       0x1c /lib/crt1.o
 .text          0x000000000040101c        0x0 /tmp/cc1.ltrans0.ltrans.o
 .text.startup  0x0000000000401020      0x164 /tmp/cc1.ltrans0.ltrans.o
 .text._ZNSt8ios_base4InitC2Ev
                0x0000000000401190      0x5b0 libq.a(q.o)
 *(.text.unlikely .text.*_unlikely .text.unlikely.*)
""")
    assert [(s.name, s.address, s.size, s.file) for s in the_map.code] == [
        (".text", 0x401000, 0x1c, "/lib/crt1.o"), (".text.startup", 0x401020, 0x164, "/tmp/cc1.ltrans0.ltrans.o"),
        (".text._ZNSt8ios_base4InitC2Ev", 0x401190, 0x5b0,
         "libq.a(q.o)")]
    assert the_map.objects == ["/lib/crt1.o", "/tmp/cc1.ltrans0.ltrans.o"]
