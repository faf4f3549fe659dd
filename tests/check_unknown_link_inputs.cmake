# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# A link that takes in an archive from a Debian package that the
# third-party table does not know, or a file that no package owns and the
# build did not make, must fail, naming each file and its package; so must
# a link against shared libraries. Runs the notices script on maps of such
# links.
# Usage: cmake -DFOREIGN_ARCHIVE=<an installed archive of a package not in the table>
#              -DSOURCE_DIR=<dir> -DWORK_DIR=<dir> -P check_unknown_link_inputs.cmake
cmake_minimum_required(VERSION 3.19...3.31) # COMMAND_ERROR_IS_FATAL

include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)

execute_process(COMMAND dpkg-query -S ${FOREIGN_ARCHIVE} OUTPUT_VARIABLE owner
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "[:,].*" "" foreign_package "${owner}")

file(REMOVE_RECURSE ${WORK_DIR})
set(stray ${WORK_DIR}/elsewhere/libstray.a)
file(WRITE ${stray} "!<arch>\n")
file(WRITE ${WORK_DIR}/build/xyz.map
     "Archive member included to satisfy reference by file (symbol)\n\n"
     "${FOREIGN_ARCHIVE}(member.o)\n                              main.o (symbol)\n"
     "${stray}(stray.o)  main.o (other)\n"
     "libxyz_vector.a(xyz.cpp.o)    main.o (_Zpl)\n\n"
     "LOAD main.o\nLOAD libxyz_vector.a\nLOAD ${FOREIGN_ARCHIVE}\nLOAD ${stray}\n")
set(table ${SOURCE_DIR}/packaging/third-party.cmake)
run_notices_script(${WORK_DIR}/build/xyz.map ${WORK_DIR}/build ${table} ${WORK_DIR} result message)

if(result EQUAL 0)
  fail("the link was accepted")
endif()
if(NOT message MATCHES "${FOREIGN_ARCHIVE}: from Debian package ${foreign_package}, which no component")
  fail("the message does not name ${FOREIGN_ARCHIVE} and ${foreign_package}")
endif()
if(NOT message MATCHES "${stray}: no Debian package owns it and this project did not build it")
  fail("the message does not name ${stray} as owned by no package")
endif()
if(message MATCHES "libxyz_vector|main\\.o")
  fail("the message names the build's own files")
endif()
if(EXISTS ${WORK_DIR}/notices)
  fail("notices were written for a link that failed")
endif()

# A dynamic link: the shared library is named, and the message says that
# releases link statically rather than asking for a table entry.
file(WRITE ${WORK_DIR}/dynamic/xyz.map "LOAD main.o\nLOAD /usr/lib/libstdc++.so\nLOAD /lib/libc.so.6\n")
run_notices_script(${WORK_DIR}/dynamic/xyz.map ${WORK_DIR}/dynamic ${table} ${WORK_DIR}/dynamic
                   result dynamic_message)
if(result EQUAL 0)
  fail("a dynamic link was accepted")
elseif(NOT dynamic_message MATCHES "/usr/lib/libstdc\\+\\+\\.so /lib/libc\\.so\\.6"
       OR NOT dynamic_message MATCHES "Release builds link statically"
       OR dynamic_message MATCHES "covers")
  fail("a dynamic link is not refused as one: ${dynamic_message}")
endif()

report_failures("unknown link inputs" "refused: ${message}; ${dynamic_message}")
