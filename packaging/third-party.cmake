# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# The third-party code that a link may take into xyz, one component a call.
# A linked file belongs to the first component whose PACKAGES matches the
# Debian binary package that owns it and, where given, whose FILES matches
# its name. A file that no component takes fails the build: add it here,
# with its licence, after reading the package's copyright file.
#
#   third_party_component(<name> [C_LIBRARY] [DEP5_FILES] PACKAGES <regex> [FILES <regex>]
#                         [SUBPATH <path>] LICENSE <SPDX expression>
#                         MANUFACTURER <upstream project> WEBSITE <its URL>
#                         COPYRIGHT <line>...)
#
# C_LIBRARY marks the C library, which the LGPL lets users replace: the
# notices say how to get its source and link xyz with a changed one.
#
# SUBPATH names the component's folder in a source package that builds more
# than one component; the SBOM's package URL carries it.
#
# DEP5_FILES: the package's copyright file is machine-readable, and names
# files of the component (under SUBPATH) with terms of their own. Each
# linked member whose source file (its .file symbol) such a stanza names by
# its own name adds that stanza's licence and copyright lines; a licence
# without a text below fails the build. Where more than one stanza names a
# source file, or its name is cut short, the table decides:
#
#   third_party_source(<name as the object gives it> STANZAS <Files pattern>...)
#
# Texts: the notices give, once each, the full text of every licence and
# exception that a component's expression or a file's stanza names. Each
# is headed by its SPDX ID and name, from SPDX's list (a LicenseRef- is
# ours):
#
#   third_party_text(<SPDX ID> NAME <full name> FILE <path>
#                    [DEP5 <licence name in that file> | FROM <regex> TO <regex>])
#
# FILE may be "copyright": the copyright file of the package the linked
# file came from. Without DEP5 or FROM, the text is the whole file. FROM and
# TO cut one passage out of it, from the line that FROM matches up to the
# line before the one that TO matches. DEP5 takes a licence's paragraph
# from a machine-readable Debian copyright file, and is the name by which
# its stanzas give the licence. An ID names its first text here.

# Debian's copyright file for the C library gives, beside the LGPL, the
# notices of code under other terms (BSD, Sun RPC, Intel, CMU, DEC, ISC,
# Craig Metz, fdlibm) without saying which member of libc.a each covers:
# the notices carry the whole file, as Debian ships it with the library.
third_party_component("GNU C Library" C_LIBRARY
  PACKAGES "^libc6(-dev)?(-[a-z0-9]+-cross)?$"
  LICENSE "LGPL-2.1-or-later AND LicenseRef-glibc-Debian-copyright"
  MANUFACTURER "The GNU C Library project" WEBSITE "https://www.gnu.org/software/libc/"
  COPYRIGHT "Copyright (C) 1991-2022 Free Software Foundation, Inc.")

third_party_component("GCC runtime libraries"
  PACKAGES "^lib(gcc|stdc\\+\\+)-12-dev(-[a-z0-9]+-cross)?$|^lib(gcc-s1|stdc\\+\\+6|asan8|ubsan1)(-[a-z0-9]+-cross)?$|^g(cc|\\+\\+)-mingw-w64-i686-posix$"
  LICENSE "GPL-3.0-or-later WITH GCC-exception-3.1"
  MANUFACTURER "The GCC project" WEBSITE "https://gcc.gnu.org/"
  COPYRIGHT "Copyright (C) 1989-2022 Free Software Foundation, Inc.")

# mingw-w64 builds winpthreads in the same Debian package as its runtime.
third_party_component("winpthreads" DEP5_FILES
  PACKAGES "^mingw-w64-i686-dev$" FILES "^lib(win)?pthread\\.a$"
  SUBPATH mingw-w64-libraries/winpthreads
  LICENSE "MIT AND BSD-3-Clause"
  MANUFACTURER "The mingw-w64 project" WEBSITE "https://www.mingw-w64.org/"
  COPYRIGHT "Copyright (c) 2011-2016 mingw-w64 project" "Copyright (c) 2010 Lockless Inc.")

# The start-up code, the C runtime glue and the import libraries. The
# number formatting and parsing of libmingwex comes from David M. Gay's
# gdtoa, under Lucent's permission notice.
third_party_component("mingw-w64 runtime" DEP5_FILES
  PACKAGES "^mingw-w64-i686-dev$" SUBPATH mingw-w64-crt
  LICENSE "ZPL-2.1 AND LicenseRef-Lucent-gdtoa"
  MANUFACTURER "The mingw-w64 project" WEBSITE "https://www.mingw-w64.org/"
  COPYRIGHT "Copyright (c) 2009-2016 the mingw-w64 project" "Copyright (c) 1997-2001 Lucent Technologies")

# mingw_pformat.c is Keith Marshall's, with code from gdtoa: both stanzas
# hold. COFF cuts the names of the two printf wrappers short, and the
# public-domain stanza names their wide-character twins.
third_party_source("mingw_pformat." STANZAS "mingw-w64-crt/stdio/mingw_pformat.*"
                                            "mingw-w64-crt/stdio/mingw_pformat.c")
third_party_source("mingw_vsnprint" STANZAS "mingw-w64-crt/stdio/mingw_vsnprintf.c")
third_party_source("mingw_vsprintf" STANZAS "mingw-w64-crt/stdio/mingw_vsprintf.c")

third_party_text(LGPL-2.1-or-later NAME "GNU Lesser General Public License v2.1 or later"
                 FILE /usr/share/common-licenses/LGPL-2.1)
third_party_text(LicenseRef-glibc-Debian-copyright
                 NAME "The GNU C Library's copyright notices and licences, as Debian's copyright file gives them"
                 FILE copyright)
third_party_text(GPL-3.0-or-later NAME "GNU General Public License v3.0 or later"
                 FILE /usr/share/common-licenses/GPL-3)
third_party_text(GCC-exception-3.1 NAME "GCC Runtime Library exception 3.1"
                 FILE copyright FROM "^GCC RUNTIME LIBRARY EXCEPTION$" TO "^libquadmath/")
third_party_text(MIT NAME "MIT License" FILE copyright DEP5 expat)
third_party_text(BSD-3-Clause NAME "BSD 3-Clause \"New\" or \"Revised\" License"
                 FILE copyright DEP5 BSD-3-clause-Lockless)
third_party_text(BSD-3-Clause NAME "BSD 3-Clause \"New\" or \"Revised\" License"
                 FILE copyright DEP5 BSD-3-clause)
third_party_text(BSD-2-Clause NAME "BSD 2-Clause \"Simplified\" License"
                 FILE copyright DEP5 BSD-2-clause-NetBSD)
third_party_text(ISC NAME "ISC License" FILE copyright DEP5 ISC)
third_party_text(ZPL-2.1 NAME "Zope Public License 2.1" FILE copyright DEP5 ZPL-2.1)
third_party_text(SunPro NAME "SunPro License" FILE copyright DEP5 Permissive-Sun)
third_party_text(LicenseRef-Lucent-gdtoa NAME "Lucent Technologies' permission notice for gdtoa"
                 FILE copyright DEP5 Lucent)
third_party_text(LicenseRef-David-Gay NAME "David M. Gay's permission notice"
                 FILE copyright DEP5 David-Gay)
third_party_text(LicenseRef-Keith-Marshall NAME "Keith Marshall's notice"
                 FILE copyright DEP5 Keith-Marshall)
third_party_text(LicenseRef-public-domain NAME "Public domain dedication"
                 FILE copyright DEP5 public-domain)
