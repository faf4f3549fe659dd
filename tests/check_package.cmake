# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Checks a package as a user gets it: its checksum file, the entries of the
# archive with their modes, and the text files in it. Unpacks it into INTO,
# where later tests read the shipped program.
# Usage: cmake -DPACKAGE=<archive> -DINTO=<dir> -DSOURCE_DIR=<dir> -DLAYOUT=linux|windows
#              -P check_package.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)

get_filename_component(package_name ${PACKAGE} NAME)
string(REGEX REPLACE "\\.(zip|tar\\.gz)$" "" top ${package_name})

# The checksum, in the form sha256sum -c reads: "<hex>  <name>\n".
file(SHA256 ${PACKAGE} actual_hash)
file(READ ${PACKAGE}.sha256 checksum_line)
if(NOT checksum_line STREQUAL "${actual_hash}  ${package_name}\n")
  fail("${package_name}.sha256 is not \"${actual_hash}  ${package_name}\": ${checksum_line}")
endif()

# The entries, each "<mode> <path>", in the order of the archive.
if(LAYOUT STREQUAL "linux")
  set(expected_entries
      "drwxr-xr-x ${top}/share/" "drwxr-xr-x ${top}/share/doc/" "drwxr-xr-x ${top}/share/doc/xyz/"
      "-rw-r--r-- ${top}/share/doc/xyz/README.md" "-rw-r--r-- ${top}/share/doc/xyz/LICENSE"
      "-rw-r--r-- ${top}/share/doc/xyz/THIRD-PARTY-NOTICES"
      "drwxr-xr-x ${top}/share/man/" "drwxr-xr-x ${top}/share/man/man1/"
      "-rw-r--r-- ${top}/share/man/man1/xyz.1"
      "drwxr-xr-x ${top}/bin/" "-rwxr-xr-x ${top}/bin/xyz")
  set(same_as_source "share/doc/xyz/README.md=README.md" "share/doc/xyz/LICENSE=LICENSE")
  set(crlf_files "")
else()
  set(expected_entries
      "-rw-r--r-- ${top}/README.txt" "-rw-r--r-- ${top}/LICENSE.txt"
      "-rw-r--r-- ${top}/THIRD-PARTY-NOTICES.txt" "-rwxr-xr-x ${top}/xyz.exe")
  set(same_as_source "")
  set(crlf_files README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tvf ${PACKAGE} OUTPUT_VARIABLE listing
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot list ${PACKAGE}")
endif()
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
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${PACKAGE}")
endif()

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
