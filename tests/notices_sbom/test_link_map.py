# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

from notices_sbom import link_map

# Two members named strtof.o in one archive: the map names the member once,
# with the symbol that pulled it in.
EXCERPT = """\
Archive member included to satisfy reference by file (symbol)

/lib/libmingwex.a(lib32_libmingwex_a-strtof.o)
                              /lib/libstdc++.a(c++locale.o) (__mingw_strtof)
/lib/libstdc++.a(c++locale.o)
                              CMakeFiles/xyz.dir/src/main.cpp.obj (symbol from plugin) (std::locale::classic())
/lib/libc.a(strtof128_l.o)
                              /lib/libstdc++.a(c++locale.o) (strtof128)

Discarded input sections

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
    ]
    # Archives in the order of their first member, then the objects; no
    # archive from LOAD alone, and not the linker's own "dll stuff".
    assert the_map.files() == ["/lib/libmingwex.a", "/lib/libstdc++.a", "/lib/libc.a",
                               "/lib/crt2.o", "CMakeFiles/xyz.dir/src/main.cpp.obj"]
    assert the_map.shared == []


def test_shared_libraries_are_told_apart():
    the_map = link_map.parse("LOAD main.o\nLOAD /usr/lib/libstdc++.so\nLOAD /lib/libc.so.6\n")
    assert the_map.shared == ["/usr/lib/libstdc++.so", "/lib/libc.so.6"]
    assert the_map.objects == ["main.o"]


def test_what_the_project_built():
    cases = [("CMakeFiles/xyz.dir/src/main.cpp.o", True), ("/tmp/ccX.ltrans0.ltrans.o", True),
             ("/build/libxyz_vector.a", True), ("/build/../build/x.o", True),
             ("/mylibc/libc.a", False), ("/usr/lib/libc.a", False), ("/buildx/y.o", False)]
    for path, own in cases:
        assert link_map.built_here(path, "/build") is own, path
