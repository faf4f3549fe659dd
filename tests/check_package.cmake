# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Checks a package as a user gets it: its checksum file, the entries of the
# archive with their modes, and the text files in it. Unpacks it into INTO,
# where later tests read the shipped program.
# Usage: cmake -DPACKAGE=<archive> -DINTO=<dir> -DSOURCE_DIR=<dir> -DLAYOUT=linux|windows
#              -P check_package.cmake
cmake_minimum_required(VERSION 3.19...3.31) # COMMAND_ERROR_IS_FATAL

include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)

get_filename_component(package_name ${PACKAGE} NAME)
string(REGEX REPLACE "\\.(zip|tar\\.gz)$" "" top ${package_name})

# The checksum, in the form sha256sum -c reads: "<hex>  <name>\n".
file(SHA256 ${PACKAGE} actual_hash)
file(READ ${PACKAGE}.sha256 checksum_line)
if(NOT checksum_line STREQUAL "${actual_hash}  ${package_name}\n")
  fail("${package_name}.sha256 is not \"${actual_hash}  ${package_name}\": ${checksum_line}")
endif()

# The entries, each "<mode> <path>": the package layout, under one folder.
set(NOTICES ON)
include(${CMAKE_CURRENT_LIST_DIR}/package_layout.cmake)
set(expected_entries "")
foreach(dir IN LISTS layout_directories)
  list(APPEND expected_entries "drwxr-xr-x ${top}/${dir}/")
endforeach()
foreach(entry IN LISTS layout_files)
  string(REGEX REPLACE "^([^ ]+) (.+)$" "\\1 ${top}/\\2" entry "${entry}")
  list(APPEND expected_entries "${entry}")
endforeach()
if(LAYOUT STREQUAL "linux")
  set(same_as_source "share/doc/xyz/README.md=README.md" "share/doc/xyz/LICENSE=LICENSE")
  set(crlf_files "")
else()
  set(same_as_source "")
  set(crlf_files README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tvf ${PACKAGE} OUTPUT_VARIABLE listing
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(entries "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^([-dl][-rwxsStT]+) .* ([^ ]+)$" "\\1 \\2" entry "${line}")
  list(APPEND entries "${entry}")
endforeach()
list(SORT entries)
list(SORT expected_entries)
if(NOT entries STREQUAL expected_entries)
  fail("the entries are\n    ${entries}\n  not\n    ${expected_entries}")
endif()

file(REMOVE_RECURSE ${INTO})
file(MAKE_DIRECTORY ${INTO})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${PACKAGE} WORKING_DIRECTORY ${INTO}
                COMMAND_ERROR_IS_FATAL ANY)

foreach(pair IN LISTS same_as_source)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 shipped)
  list(GET pair 1 source)
  file(SHA256 ${INTO}/${top}/${shipped} shipped_hash)
  file(SHA256 ${SOURCE_DIR}/${source} source_hash)
  if(NOT shipped_hash STREQUAL source_hash)
    fail("${shipped} differs from ${source}")
  endif()
endforeach()

# Text for Windows: every line ends in CR LF, and the licence is the
# source's. Read as bytes: file(READ) as text drops CRs.
function(read_bytes path output)
  file(READ ${path} hex HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${hex}")
  set(${output} "${bytes}" PARENT_SCOPE)
endfunction()
foreach(name IN LISTS crlf_files)
  read_bytes(${INTO}/${top}/${name} bytes)
  string(REGEX MATCHALL "0a " line_feeds "${bytes}")
  string(REGEX MATCHALL "0d 0a " crlfs "${bytes}")
  list(LENGTH line_feeds line_count)
  list(LENGTH crlfs crlf_count)
  if(line_count EQUAL 0 OR NOT line_count EQUAL crlf_count OR NOT bytes MATCHES "0d 0a $")
    fail("${name}: ${crlf_count} of its ${line_count} lines end in CR LF, and every one must")
  endif()
endforeach()
if(LAYOUT STREQUAL "windows")
  read_bytes(${INTO}/${top}/LICENSE.txt licence)
  read_bytes(${SOURCE_DIR}/LICENSE source_licence)
  string(REPLACE "0d 0a " "0a " licence "${licence}")
  if(NOT licence STREQUAL source_licence)
    fail("LICENSE.txt is not the licence with CR LF line ends")
  endif()
endif()

report_failures(${package_name} "${entries}")
