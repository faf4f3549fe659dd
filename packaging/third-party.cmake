# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# The third-party code that a link may take into xyz, one component a call.
# A linked file belongs to the first component whose PACKAGES matches the
# Debian binary package that owns it and, where given, whose FILES matches
# its name. A file that no component takes fails the build: add it here,
# with its licence, after reading the package's copyright file.
#
#   third_party_component(<name> [C_LIBRARY] PACKAGES <regex> [FILES <regex>]
#                         [SUBPATH <path>] LICENSE <SPDX expression> COPYRIGHT <line>...)
#
# C_LIBRARY marks the C library, which the LGPL lets users replace: the
# notices say how to get its source and link xyz with a changed one.
#
# SUBPATH names the component's folder in a source package that builds more
# than one component; the SBOM's package URL carries it.
#   third_party_text(<licence> FILE <path> [FROM <regex> TO <regex>])
#   third_party_text(<licence> DEP5 <path> <licence name in that file>)
#
# The notices give the full text of every licence and exception that a
# component's expression names, once each.
# A text's FILE or DEP5 path may be "copyright": the copyright file of the
# package the linked file came from. FROM and TO cut one passage out of a
# file, from the line that FROM matches up to the line before the one that
# TO matches. DEP5 takes a licence's text from a machine-readable Debian
# copyright file.

third_party_component("GNU C Library" C_LIBRARY
  PACKAGES "^libc6(-dev)?(-[a-z0-9]+-cross)?$"
  LICENSE "LGPL-2.1-or-later"
  COPYRIGHT "Copyright (C) 1991-2022 Free Software Foundation, Inc.")

third_party_component("GCC runtime libraries"
  PACKAGES "^lib(gcc|stdc\\+\\+)-12-dev(-[a-z0-9]+-cross)?$|^lib(gcc-s1|stdc\\+\\+6|asan8|ubsan1)(-[a-z0-9]+-cross)?$|^g(cc|\\+\\+)-mingw-w64-i686-posix$"
  LICENSE "GPL-3.0-or-later WITH GCC-exception-3.1"
  COPYRIGHT "Copyright (C) 1989-2022 Free Software Foundation, Inc.")

# mingw-w64 builds winpthreads in the same Debian package as its runtime.
third_party_component("winpthreads"
  PACKAGES "^mingw-w64-i686-dev$" FILES "^lib(win)?pthread\\.a$"
  SUBPATH mingw-w64-libraries/winpthreads
  LICENSE "MIT AND BSD-3-Clause"
  COPYRIGHT "Copyright (c) 2011-2016 mingw-w64 project" "Copyright (c) 2010 Lockless Inc.")

# The start-up code, the C runtime glue and the import libraries. The
# number formatting and parsing of libmingwex comes from David M. Gay's
# gdtoa, under Lucent's permission notice.
third_party_component("mingw-w64 runtime"
  PACKAGES "^mingw-w64-i686-dev$" SUBPATH mingw-w64-crt
  LICENSE "ZPL-2.1 AND LicenseRef-Lucent-gdtoa"
  COPYRIGHT "Copyright (c) 2009-2016 the mingw-w64 project" "Copyright (c) 1997-2001 Lucent Technologies")

third_party_text(LGPL-2.1-or-later FILE /usr/share/common-licenses/LGPL-2.1)
third_party_text(GPL-3.0-or-later FILE /usr/share/common-licenses/GPL-3)
third_party_text(GCC-exception-3.1 FILE copyright
                 FROM "^GCC RUNTIME LIBRARY EXCEPTION$" TO "^libquadmath/")
third_party_text(MIT DEP5 copyright expat)
third_party_text(BSD-3-Clause DEP5 copyright BSD-3-clause-Lockless)
third_party_text(ZPL-2.1 DEP5 copyright ZPL-2.1)
third_party_text(LicenseRef-Lucent-gdtoa DEP5 copyright Lucent)
