# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Runs the notices script on the link map of a program that calls getopt,
# strtok_r and basename: the notices must give those files' own licences
# (NetBSD's BSD-2-Clause and ISC, the Regents' BSD-3-Clause, Keith
# Marshall's notice) with their copyright lines. With the ISC text taken
# out of a copy of the table, the same link must fail, naming getopt.c.
# Usage: cmake -DMAP=<map> -DBUILD_DIR=<dir> -DOBJDUMP=<objdump> -DSOURCE_DIR=<dir>
#              -DWORK_DIR=<dir> -P check_file_level_notices.cmake
cmake_minimum_required(VERSION 3.19...3.31) # COMMAND_ERROR_IS_FATAL

include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
run_notices_script(${MAP} ${BUILD_DIR} ${SOURCE_DIR}/packaging/third-party.cmake ${WORK_DIR} result
                   message -DOBJDUMP=${OBJDUMP})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the notices script failed on ${MAP}: ${message}")
endif()
file(READ ${WORK_DIR}/notices notices)

set(rule "----------------------------------------------------------------------")
foreach(heading IN ITEMS "BSD-2-Clause: BSD 2-Clause \"Simplified\" License" "ISC: ISC License"
                         "BSD-3-Clause: BSD 3-Clause \"New\" or \"Revised\" License"
                         "LicenseRef-Keith-Marshall: Keith Marshall's notice")
  string(FIND "${notices}" "\n${rule}\n${heading}\n" at)
  if(at EQUAL -1)
    fail("no text headed ${heading}")
  endif()
endforeach()
# The texts themselves, by a phrase that only each has.
foreach(phrase IN ITEMS "PROVIDED BY THE NETBSD FOUNDATION, INC. AND" "with or without fee is hereby granted"
                        "PROVIDED BY THE REGENTS AND CONTRIBUTORS" "You may redistribute and/or modify it")
  string(FIND "${notices}" "${phrase}" at)
  if(at EQUAL -1)
    fail("no licence text says \"${phrase}\"")
  endif()
endforeach()
foreach(stanza IN ITEMS
        "mingw-w64-crt/misc/getopt.c\n.*Licence:   BSD-2-Clause AND ISC\n    Copyright: 2000 The NetBSD Foundation, Inc.\n    Copyright: 2002 Todd C. Miller"
        "mingw-w64-crt/stdio/strtok_r.c\n.*Licence:   BSD-3-Clause\n    Copyright: 1988, 1993 The Regents of the University of California"
        "mingw-w64-crt/misc/basename.c\n.*Licence:   LicenseRef-Keith-Marshall\n    Copyright: Keith Marshall")
  if(NOT notices MATCHES "Files:     ${stanza}")
    string(REGEX REPLACE "\n.*" "" file "${stanza}")
    fail("the notices do not give ${file} its licence and copyright lines")
  endif()
endforeach()

# Without the ISC text, getopt.c's licence cannot be given.
file(READ ${SOURCE_DIR}/packaging/third-party.cmake table)
string(REGEX REPLACE "\nthird_party_text\\(ISC [^\n]*" "" without "${table}")
if(without STREQUAL table)
  message(FATAL_ERROR "the table has no third_party_text(ISC ...) line to take out")
endif()
file(WRITE ${WORK_DIR}/without-isc.cmake "${without}")
file(REMOVE ${WORK_DIR}/notices)
run_notices_script(${MAP} ${BUILD_DIR} ${WORK_DIR}/without-isc.cmake ${WORK_DIR} result without_isc
                   -DOBJDUMP=${OBJDUMP})
if(result EQUAL 0)
  fail("the link was accepted without a text for ISC")
elseif(NOT without_isc MATCHES "lib32_libmingwex_a-getopt\\.o\\), from getopt\\.c: [^\n]* ISC,")
  fail("the failure without ISC does not name getopt.c and ISC: ${without_isc}")
endif()

report_failures("file-level notices" "getopt.c, strtok_r.c and basename.c carry their own terms; without ISC: ${without_isc}")
