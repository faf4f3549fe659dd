# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# A link that takes in an archive from a Debian package that the
# third-party table does not know, or a file that no package owns and the
# build did not make, must fail, naming each file and its package; so must
# a link against shared libraries. Runs the notices script on maps of such
# links.
# Usage: cmake -DFOREIGN_ARCHIVE=<an installed archive of a package not in the table>
#              -DSOURCE_DIR=<dir> -DWORK_DIR=<dir> -P check_unknown_link_inputs.cmake
cmake_minimum_required(VERSION 3.25)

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
execute_process(
  COMMAND ${CMAKE_COMMAND} -DMAP=${WORK_DIR}/build/xyz.map -DBUILD_DIR=${WORK_DIR}/build
          -DTABLE=${SOURCE_DIR}/packaging/third-party.cmake -DNOTICES=${WORK_DIR}/notices
          -DNEWLINE=LF -DLICENSE_FILE=LICENSE -DCOMPONENTS=${WORK_DIR}/components.cmake
          -DVERSION=0 -DPLATFORM=test -P ${SOURCE_DIR}/cmake/third_party_notices.cmake
  RESULT_VARIABLE result ERROR_VARIABLE message)
string(REGEX REPLACE "\n +" " " message "${message}")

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
execute_process(
  COMMAND ${CMAKE_COMMAND} -DMAP=${WORK_DIR}/dynamic/xyz.map -DBUILD_DIR=${WORK_DIR}/dynamic
          -DTABLE=${SOURCE_DIR}/packaging/third-party.cmake -DNOTICES=${WORK_DIR}/dynamic/notices
          -DNEWLINE=LF -DLICENSE_FILE=LICENSE -DCOMPONENTS=${WORK_DIR}/dynamic/components.cmake
          -DVERSION=0 -DPLATFORM=test -P ${SOURCE_DIR}/cmake/third_party_notices.cmake
  RESULT_VARIABLE result ERROR_VARIABLE dynamic_message)
string(REGEX REPLACE "\n +" " " dynamic_message "${dynamic_message}")
if(result EQUAL 0)
  fail("a dynamic link was accepted")
elseif(NOT dynamic_message MATCHES "/usr/lib/libstdc\\+\\+\\.so /lib/libc\\.so\\.6"
       OR NOT dynamic_message MATCHES "Release builds link statically"
       OR dynamic_message MATCHES "covers")
  fail("a dynamic link is not refused as one: ${dynamic_message}")
endif()

report_failures("unknown link inputs" "refused: ${message}; ${dynamic_message}")
