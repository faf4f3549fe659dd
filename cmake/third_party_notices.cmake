# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Run after xyz is linked. Reads the linker's map file, finds the Debian
# package, source package and version of every archive and object file from
# outside the project that went into the program, and writes the third-party notices and
# a list of the components for the SBOM. A file that the table in
# packaging/third-party.cmake does not cover, or that no package owns and
# the project did not build, fails the build.
#
# Usage: cmake -DMAP=<map file> -DBUILD_DIR=<dir> -DTABLE=<table> -DNOTICES=<out>
#              -DNEWLINE=LF|CRLF -DCOMPONENTS=<out> -DVERSION=<version>
#              -DPLATFORM=<text> -DLICENSE_FILE=<name> [-DRELINK_PRESET=<preset>] [-DOWN_DIRS=<dir;...>]
#              -P third_party_notices.cmake
cmake_minimum_required(VERSION 3.25)

# The table's two calls. Components keep their order; texts are looked up
# by name.
set(component_count 0)
function(third_party_component name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "C_LIBRARY" "PACKAGES;FILES;SUBPATH;LICENSE" "COPYRIGHT")
  if(NOT arg_PACKAGES OR NOT arg_LICENSE OR NOT arg_COPYRIGHT)
    message(FATAL_ERROR "${TABLE}: component ${name} needs PACKAGES, LICENSE and COPYRIGHT")
  endif()
  # The licences and exceptions of the expression: all but its operators.
  string(REGEX MATCHALL "[^ ()]+" texts "${arg_LICENSE}")
  list(REMOVE_ITEM texts AND OR WITH)
  set(i ${component_count})
  foreach(field IN ITEMS C_LIBRARY PACKAGES FILES SUBPATH LICENSE COPYRIGHT)
    set(component_${i}_${field} "${arg_${field}}" PARENT_SCOPE)
  endforeach()
  set(component_${i}_TEXTS "${texts}" PARENT_SCOPE)
  set(component_${i}_NAME "${name}" PARENT_SCOPE)
  math(EXPR component_count "${component_count} + 1")
  set(component_count ${component_count} PARENT_SCOPE)
endfunction()
function(third_party_text name)
  set(text_${name} "${ARGN}" PARENT_SCOPE)
endfunction()
include(${TABLE})

# The files whose code the link put into the program, as the map names
# them: every object file it loaded, and every archive that gave it at least
# one member. A shared library is only referred to, and its code does not
# ship: releases link statically, so that the notices cover all of it.
file(STRINGS ${MAP} map_lines REGEX "^(LOAD |[^ ]+\\.a\\()")
set(linked "")
set(shared "")
foreach(line IN LISTS map_lines)
  if(line MATCHES "^LOAD (.+)$")
    set(loaded "${CMAKE_MATCH_1}")
    if(loaded MATCHES "\\.so(\\.[0-9]+)*$|\\.dll$")
      list(APPEND shared "${loaded}")
    elseif(NOT loaded MATCHES "\\.a$" AND NOT loaded STREQUAL "dll stuff")
      list(APPEND linked "${loaded}")
    endif()
  elseif(line MATCHES "^([^ ]+\\.a)\\(")
    list(APPEND linked "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES linked)
if(shared)
  list(REMOVE_DUPLICATES shared)
  list(JOIN shared "\n  " shared)
  message(FATAL_ERROR "xyz is linked against shared libraries:\n  ${shared}\n"
                      "Release builds link statically, so that the program carries all of its "
                      "code and the notices cover it: link with -static-pie (XYZ_STATIC_PIE) "
                      "or -static, or build without XYZ_RELEASE_EXTRAS.")
endif()

# Built here: files in the build directory (the map names them relative to
# it), the objects that link-time optimisation made from them, and files in
# OWN_DIRS, which whoever builds supplies.
function(built_here path output)
  set(${output} TRUE PARENT_SCOPE)
  if(path MATCHES "\\.ltrans[0-9]*\\.ltrans\\.o$" OR NOT IS_ABSOLUTE "${path}")
    return()
  endif()
  foreach(dir IN LISTS BUILD_DIR OWN_DIRS)
    cmake_path(IS_PREFIX dir "${path}" NORMALIZE inside)
    if(inside)
      return()
    endif()
  endforeach()
  set(${output} FALSE PARENT_SCOPE)
endfunction()

# "<package>[:<arch>]" that owns path, or "" if none does. Debian records
# each file under the path it ships it at, which may differ from the one the
# linker used by "..", or by a link such as /lib to /usr/lib.
function(owning_package path output)
  cmake_path(NORMAL_PATH path OUTPUT_VARIABLE normal)
  file(REAL_PATH "${path}" real)
  string(REGEX REPLACE "^/usr/lib/" "/lib/" unmerged "${real}")
  set(${output} "" PARENT_SCOPE)
  foreach(candidate IN ITEMS "${normal}" "${real}" "${unmerged}")
    execute_process(COMMAND dpkg-query -S "${candidate}" OUTPUT_VARIABLE owner
                    RESULT_VARIABLE result ERROR_QUIET)
    if(result EQUAL 0 AND owner MATCHES "^([^ ,:]+(:[a-z0-9]+)?): ")
      set(${output} "${CMAKE_MATCH_1}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

set(errors "")
set(used "")
foreach(path IN LISTS linked)
  built_here("${path}" own)
  if(own)
    continue()
  endif()
  owning_package("${path}" package)
  if(package STREQUAL "")
    string(APPEND errors "\n  ${path}: no Debian package owns it and this project did not build it")
    continue()
  endif()
  string(REGEX REPLACE ":.*" "" package_name "${package}")
  get_filename_component(file_name "${path}" NAME)
  set(taken "")
  math(EXPR last "${component_count} - 1")
  foreach(i RANGE ${last})
    if(package_name MATCHES "${component_${i}_PACKAGES}" AND
       (NOT component_${i}_FILES OR file_name MATCHES "${component_${i}_FILES}"))
      set(taken ${i})
      break()
    endif()
  endforeach()
  if(taken STREQUAL "")
    string(APPEND errors "\n  ${path}: from Debian package ${package_name}, which no component "
                         "in ${TABLE} covers")
    continue()
  endif()
  execute_process(
    COMMAND dpkg-query -W -f "\${Version}\n\${source:Package}\n\${source:Version}" ${package}
    OUTPUT_VARIABLE versions RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-query cannot tell the version of ${package}")
  endif()
  string(REPLACE "\n" ";" versions "${versions}")
  list(GET versions 0 version)
  list(GET versions 1 source)
  list(GET versions 2 source_version)
  list(APPEND sources_of_${taken} "${source} ${source_version}")
  list(APPEND packages_of_${taken} "${package_name} ${version}")
  list(APPEND package_ids_of_${taken} "${package}")
  list(APPEND used ${taken})
endforeach()
if(errors)
  message(FATAL_ERROR "The link took in files that the third-party notices cannot cover:${errors}\n"
                      "Add each package, with its licence, to ${TABLE}.")
endif()
list(REMOVE_DUPLICATES used)
list(SORT used COMPARE NATURAL)

# A licence text by its name in the table, as plain lines ending in a line
# feed; `package` is the package whose copyright file "copyright" means.
function(licence_text name package output)
  set(how "${text_${name}}")
  if(how STREQUAL "")
    message(FATAL_ERROR "${TABLE} has no third_party_text(${name} ...)")
  endif()
  list(GET how 0 kind)
  list(GET how 1 file)
  if(file STREQUAL "copyright")
    string(REGEX REPLACE ":.*" "" file "${package}")
    set(file /usr/share/doc/${file}/copyright)
  endif()
  set(text "")
  set(taking FALSE)
  if(kind STREQUAL "FILE" AND NOT how MATCHES ";FROM;")
    file(READ "${file}" text)
  else()
    file(STRINGS "${file}" lines ENCODING UTF-8)
  endif()
  if(kind STREQUAL "FILE" AND how MATCHES ";FROM;")
    list(GET how 3 from)
    list(GET how 5 to)
    foreach(line IN LISTS lines)
      if(NOT taking AND line MATCHES "${from}")
        set(taking TRUE)
      elseif(taking AND line MATCHES "${to}")
        break()
      endif()
      if(taking)
        string(APPEND text "${line}\n")
      endif()
    endforeach()
  elseif(kind STREQUAL "DEP5") # the indented lines after "License: <name>"; " ." is blank.
    list(GET how 2 licence)
    foreach(line IN LISTS lines)
      if(NOT taking AND line STREQUAL "License: ${licence}")
        set(taking TRUE)
      elseif(taking AND line MATCHES "^[ \t](.*)$")
        if(CMAKE_MATCH_1 STREQUAL ".")
          string(APPEND text "\n")
        else()
          string(APPEND text "${CMAKE_MATCH_1}\n")
        endif()
      elseif(taking AND text STREQUAL "")
        set(taking FALSE) # a Files paragraph that only names the licence
      elseif(taking)
        break()
      endif()
    endforeach()
  endif()
  string(REGEX REPLACE "\n+$" "\n" text "${text}")
  if(text STREQUAL "" OR text STREQUAL "\n")
    message(FATAL_ERROR "no text for licence ${name} in ${file}")
  endif()
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

set(rule "----------------------------------------------------------------------")
set(notices "Third-party notices for xyz ${VERSION} for ${PLATFORM}\n\n")
string(APPEND notices
       "xyz itself is under the MIT licence: see ${LICENSE_FILE}. The program carries code\n"
       "of the components below, which the linker took from these Debian packages\n"
       "when it built the program; each is under its own licence, whose full text\n"
       "follows the list.\n")
set(texts "")
set(components_cmake "")
foreach(i IN LISTS used)
  list(REMOVE_DUPLICATES sources_of_${i})
  list(REMOVE_DUPLICATES packages_of_${i})
  list(LENGTH sources_of_${i} source_count)
  if(source_count GREATER 1)
    message(FATAL_ERROR "${component_${i}_NAME} comes from more than one source version: "
                        "${sources_of_${i}}")
  endif()
  string(REPLACE " " ";" source_and_version "${sources_of_${i}}")
  list(GET source_and_version 0 source)
  list(GET source_and_version 1 source_version)
  list(JOIN packages_of_${i} ", " packages)
  string(APPEND notices "\n${rule}\n${component_${i}_NAME}\n\n"
         "  Source:    Debian source package ${source}, version ${source_version}\n"
         "  Packages:  ${packages}\n"
         "  Licence:   ${component_${i}_LICENSE}\n")
  foreach(line IN LISTS component_${i}_COPYRIGHT)
    string(APPEND notices "  ${line}\n")
  endforeach()
  if(component_${i}_C_LIBRARY)
    list(GET packages_of_${i} 0 c_library_package)
    string(APPEND notices "\n"
           "  The GNU Lesser General Public License lets you have this library's\n"
           "  source and link xyz with a changed version of it. Debian's archive\n"
           "  keeps the source package of every version it has published:\n"
           "      apt-get source ${source}=${source_version}\n")
    if(c_library_package MATCHES " (.+)cross[0-9]+$")
      string(APPEND notices
             "  That source package builds the cross C library from glibc's own, the\n"
             "  source package glibc, version ${CMAKE_MATCH_1}:\n"
             "      apt-get source glibc=${CMAKE_MATCH_1}\n")
    endif()
    if(RELINK_PRESET)
      string(APPEND notices "\n"
             "  To link xyz with a changed C library, get the source of xyz ${VERSION}\n"
             "  (MIT licence) and, on Debian 12 with the packages its README names, put\n"
             "  your libc.a and its start files (rcrt1.o, crti.o, crtn.o) in a folder\n"
             "  DIR, then run in the source folder:\n"
             "      cmake --preset ${RELINK_PRESET} -DXYZ_LIBC_DIR=DIR\n"
             "      cmake --build --preset ${RELINK_PRESET} --target xyz\n"
             "  XYZ_LIBC_DIR puts DIR first where the linker looks for libraries and\n"
             "  start files (-BDIR -LDIR), so build/${RELINK_PRESET}/xyz is linked\n"
             "  with DIR/libc.a.\n")
    endif()
  endif()
  foreach(name IN LISTS component_${i}_TEXTS)
    if(NOT name IN_LIST texts)
      list(APPEND texts ${name})
      list(GET package_ids_of_${i} 0 text_package_${name})
    endif()
  endforeach()
  # For the SBOM, one entry a component: name, version, source, licence,
  # copyright, the Debian packages.
  string(APPEND components_cmake
         "list(APPEND XYZ_COMPONENTS ${i})\n"
         "set(XYZ_COMPONENT_${i}_NAME [==[${component_${i}_NAME}]==])\n"
         "set(XYZ_COMPONENT_${i}_SOURCE [==[${source}]==])\n"
         "set(XYZ_COMPONENT_${i}_VERSION [==[${source_version}]==])\n"
         "set(XYZ_COMPONENT_${i}_SUBPATH [==[${component_${i}_SUBPATH}]==])\n"
         "set(XYZ_COMPONENT_${i}_LICENSE [==[${component_${i}_LICENSE}]==])\n"
         "set(XYZ_COMPONENT_${i}_COPYRIGHT [==[${component_${i}_COPYRIGHT}]==])\n"
         "set(XYZ_COMPONENT_${i}_PACKAGES [==[${packages_of_${i}}]==])\n")
endforeach()

string(APPEND notices "\n${rule}\nLicence texts\n\n"
       "Each licence that the components above name, once.\n")
foreach(name IN LISTS texts)
  licence_text(${name} "${text_package_${name}}" text)
  string(APPEND notices "\n${rule}\nLicence: ${name}\n${rule}\n\n${text}")
endforeach()

if(NEWLINE STREQUAL "CRLF")
  string(REPLACE "\n" "\r\n" notices "${notices}")
endif()
file(WRITE ${NOTICES} "${notices}")
file(WRITE ${COMPONENTS} "# The third-party components linked into xyz.\n${components_cmake}")
