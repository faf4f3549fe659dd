# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Run after xyz is linked. Reads the linker's map file, finds the Debian
# package, source package and version of every archive and object file from
# outside the project that went into the program, and writes the
# third-party notices and a list of the components for the SBOM. A file
# that the table in packaging/third-party.cmake does not cover, or that no
# package owns and the project did not build, fails the build.
#
# Where the table marks a component DEP5_FILES, each archive member linked
# from it is looked up in the package's machine-readable copyright file by
# the name of its source file (the object's .file symbol): a stanza that
# names that file adds its licence and copyright lines to the notices.
#
# Usage: cmake -DMAP=<map file> -DBUILD_DIR=<dir> -DTABLE=<table> -DNOTICES=<out>
#              -DNEWLINE=LF|CRLF -DCOMPONENTS=<out> -DVERSION=<version>
#              -DPLATFORM=<text> -DLICENSE_FILE=<name>
#              [-DRELINK_PRESET=<preset> -DBUILD_SYSTEM=<system it was built on>]
#              [-DOWN_DIRS=<dir;...>] [-DOBJDUMP=<objdump>] [-DLINKER=<ld>]
#              -P third_party_notices.cmake
cmake_minimum_required(VERSION 3.20...3.31) # cmake_path

# The table's calls. Components keep their order, and so do texts: a
# licence ID names the first text that the table gives for it.
set(component_count 0)
set(text_count 0)
function(third_party_component name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "C_LIBRARY;DEP5_FILES"
                        "PACKAGES;FILES;SUBPATH;LICENSE;MANUFACTURER;WEBSITE" "COPYRIGHT")
  foreach(required IN ITEMS PACKAGES LICENSE COPYRIGHT MANUFACTURER WEBSITE)
    if(NOT arg_${required})
      message(FATAL_ERROR "${TABLE}: component ${name} needs ${required}")
    endif()
  endforeach()
  if(arg_DEP5_FILES AND NOT arg_SUBPATH)
    message(FATAL_ERROR "${TABLE}: component ${name} is DEP5_FILES, so it needs its SUBPATH")
  endif()
  set(i ${component_count})
  foreach(field IN ITEMS C_LIBRARY DEP5_FILES PACKAGES FILES SUBPATH LICENSE MANUFACTURER WEBSITE
                         COPYRIGHT)
    set(component_${i}_${field} "${arg_${field}}" PARENT_SCOPE)
  endforeach()
  set(component_${i}_NAME "${name}" PARENT_SCOPE)
  math(EXPR component_count "${component_count} + 1")
  set(component_count ${component_count} PARENT_SCOPE)
endfunction()
function(third_party_text id)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;FILE;DEP5;FROM;TO" "")
  if(NOT arg_NAME OR NOT arg_FILE)
    message(FATAL_ERROR "${TABLE}: text ${id} needs NAME and FILE")
  endif()
  set(i ${text_count})
  foreach(field IN ITEMS NAME FILE DEP5 FROM TO)
    set(text_${i}_${field} "${arg_${field}}" PARENT_SCOPE)
  endforeach()
  set(text_${i}_ID "${id}" PARENT_SCOPE)
  math(EXPR text_count "${text_count} + 1")
  set(text_count ${text_count} PARENT_SCOPE)
endfunction()
set(decided_sources "")
function(third_party_source name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "STANZAS")
  set(decided_sources ${decided_sources} "${name}" PARENT_SCOPE)
  set("decided_${name}" "${arg_STANZAS}" PARENT_SCOPE)
endfunction()
include(${TABLE})

include(${CMAKE_CURRENT_LIST_DIR}/link_map.cmake)

# A shared library is only referred to, and its code does not ship:
# releases link statically, so that the notices cover all of it.
xyz_read_link_map(${MAP} linked shared archives)
if(shared)
  list(JOIN shared "\n  " shared)
  message(FATAL_ERROR "xyz is linked against shared libraries:\n  ${shared}\n"
                      "Release builds link statically, so that the program carries all of its "
                      "code and the notices cover it: link with -static-pie (XYZ_STATIC_PIE) "
                      "or -static, or build without XYZ_RELEASE_EXTRAS.")
endif()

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

# The Files stanzas of a machine-readable (DEP-5) copyright file: for each,
# stanza_<n>_FILES (its patterns), _COPYRIGHT (its lines) and _LICENSE (the
# licence's short name).
function(read_dep5_stanzas file)
  file(STRINGS "${file}" lines ENCODING UTF-8)
  set(n -1)
  set(field "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^Files: *(.*)$")
      math(EXPR n "${n} + 1")
      set(field FILES)
      string(REPLACE " " ";" stanza_${n}_FILES "${CMAKE_MATCH_1}")
      set(stanza_${n}_COPYRIGHT "")
      set(stanza_${n}_LICENSE "")
    elseif(n LESS 0)
      continue()
    elseif(line MATCHES "^Copyright: *(.*)$" AND field STREQUAL FILES)
      set(field COPYRIGHT)
      list(APPEND stanza_${n}_COPYRIGHT "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^License: *(.*)$" AND stanza_${n}_LICENSE STREQUAL "")
      set(field LICENSE)
      set(stanza_${n}_LICENSE "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[ \t]+(.*)$" AND field STREQUAL FILES)
      string(REGEX REPLACE "[ \t]+" ";" more "${CMAKE_MATCH_1}")
      list(APPEND stanza_${n}_FILES ${more})
    elseif(line MATCHES "^[ \t]+(.*)$" AND field STREQUAL COPYRIGHT)
      list(APPEND stanza_${n}_COPYRIGHT "${CMAKE_MATCH_1}")
    elseif(NOT line MATCHES "^[ \t]")
      set(field OTHER)
    endif()
  endforeach()
  math(EXPR count "${n} + 1")
  set(stanza_count ${count} PARENT_SCOPE)
  foreach(i RANGE ${n})
    foreach(part IN ITEMS FILES COPYRIGHT LICENSE)
      set(stanza_${i}_${part} "${stanza_${i}_${part}}" PARENT_SCOPE)
    endforeach()
  endforeach()
endfunction()

# Whether the Files pattern names a file as `source` (an object's .file
# name): a pattern that names a file by its own name, `dir/name` or
# `dir/name.*`, and not a folder or a family of names. COFF cuts .file names
# to 14 characters, so a name of 14 may be the start of a longer one.
function(names_source pattern source output)
  set(${output} FALSE PARENT_SCOPE)
  get_filename_component(name "${pattern}" NAME)
  string(LENGTH "${source}" length)
  if(name MATCHES "^[^*?]+\\.\\*$")
    string(REGEX REPLACE "\\*$" "" stem "${name}")
    string(FIND "${source}" "${stem}" at)
    string(FIND "${stem}" "${source}" cut_at)
    if(at EQUAL 0 AND NOT source STREQUAL stem OR length EQUAL 14 AND cut_at EQUAL 0)
      set(${output} TRUE PARENT_SCOPE)
    endif()
  elseif(NOT name MATCHES "[*?]")
    string(FIND "${name}" "${source}" cut_at)
    if(source STREQUAL name OR length EQUAL 14 AND cut_at EQUAL 0)
      set(${output} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# The .file name of each member of an archive, as member_file_<member>.
function(read_source_names archive)
  execute_process(COMMAND ${OBJDUMP} -t "${archive}" OUTPUT_VARIABLE symbols
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "\n[^ \n]+:     file format [^\n]+|\\(scl 103\\) \\(nx [0-9]+\\) 0x[0-9a-f]+ [^\n]+"
                        lines "${symbols}")
  set(member "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^\n([^ ]+):     file format")
      set(member "${CMAKE_MATCH_1}")
    elseif(line MATCHES "0x[0-9a-f]+ (.+)$" AND member)
      set("member_file_${member}" "${CMAKE_MATCH_1}" PARENT_SCOPE)
      set(member "")
    endif()
  endforeach()
endfunction()

# The index of the text that the table gives for a DEP-5 licence name, or
# for a licence ID; -1 if it has none.
function(find_text field value output)
  set(${output} -1 PARENT_SCOPE)
  if(text_count EQUAL 0)
    return()
  endif()
  math(EXPR last "${text_count} - 1")
  foreach(t RANGE ${last})
    if(text_${t}_${field} STREQUAL value)
      set(${output} ${t} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

set(errors "")
set(used "")
foreach(path IN LISTS linked)
  xyz_built_here("${path}" "${BUILD_DIR}" "${OWN_DIRS}" own)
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
    OUTPUT_VARIABLE versions COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" versions "${versions}")
  list(GET versions 0 version)
  list(GET versions 1 source)
  list(GET versions 2 source_version)
  list(APPEND sources_of_${taken} "${source} ${source_version}")
  list(APPEND packages_of_${taken} "${package_name} ${version}")
  list(APPEND package_ids_of_${taken} "${package}")
  list(APPEND used ${taken})
  list(FIND archives "${path}" a)
  if(component_${taken}_DEP5_FILES AND NOT a EQUAL -1)
    list(APPEND dep5_archives_of_${taken} ${a})
  endif()
endforeach()
if(errors)
  message(FATAL_ERROR "The link took in files that the third-party notices cannot cover:${errors}\n"
                      "Add each package, with its licence, to ${TABLE}.")
endif()
list(REMOVE_DUPLICATES used)
list(SORT used COMPARE NATURAL)

# File-level terms: for each DEP5_FILES component, the stanzas that name a
# linked member's source file, each with the members it covers.
foreach(i IN LISTS used)
  set(stanzas_of_${i} "")
  if(NOT dep5_archives_of_${i})
    continue()
  endif()
  list(GET package_ids_of_${i} 0 package)
  string(REGEX REPLACE ":.*" "" package "${package}")
  set(copyright_file /usr/share/doc/${package}/copyright)
  read_dep5_stanzas(${copyright_file})
  math(EXPR last_stanza "${stanza_count} - 1")
  list(REMOVE_DUPLICATES dep5_archives_of_${i})
  foreach(a IN LISTS dep5_archives_of_${i})
    list(GET archives ${a} archive)
    get_filename_component(archive_name "${archive}" NAME)
    read_source_names("${archive}")
    foreach(member IN LISTS members_of_${a})
      set(source "${member_file_${member}}")
      if(source STREQUAL "")
        continue() # an import stub, which names no source
      endif()
      set(matches "")
      set(matched_patterns "")
      if("${source}" IN_LIST decided_sources)
        foreach(pattern IN LISTS "decided_${source}")
          set(found "")
          foreach(s RANGE ${last_stanza})
            if(pattern IN_LIST stanza_${s}_FILES)
              set(found ${s})
            endif()
          endforeach()
          if(found STREQUAL "")
            string(APPEND errors "\n  ${TABLE}: third_party_source(${source}) names ${pattern}, "
                                 "which no stanza of ${copyright_file} has")
          endif()
          list(APPEND matches ${found})
          list(APPEND pattern_of_${found} "${pattern}")
        endforeach()
      else()
        foreach(s RANGE ${last_stanza})
          foreach(pattern IN LISTS stanza_${s}_FILES)
            if(pattern MATCHES "^${component_${i}_SUBPATH}/")
              names_source("${pattern}" "${source}" named)
              if(named)
                list(APPEND matches ${s})
                list(APPEND matched_patterns "${pattern}")
                list(APPEND pattern_of_${s} "${pattern}")
              endif()
            endif()
          endforeach()
        endforeach()
        list(REMOVE_DUPLICATES matches)
        list(LENGTH matches match_count)
        if(match_count GREATER 1)
          list(JOIN matched_patterns ", " matched_patterns)
          string(APPEND errors "\n  ${archive_name}(${member}), from ${source}: stanzas for "
                               "${matched_patterns} could each be its own; say which hold with "
                               "third_party_source(${source} STANZAS ...) in ${TABLE}")
          continue()
        endif()
      endif()
      foreach(s IN LISTS matches)
        string(REGEX REPLACE " +(and|or) +" ";\\1;" licence_words "${stanza_${s}_LICENSE}")
        set(expression "")
        foreach(word IN LISTS licence_words)
          if(word STREQUAL "and" OR word STREQUAL "or")
            string(TOUPPER " ${word} " word)
            string(APPEND expression "${word}")
            continue()
          endif()
          find_text(DEP5 "${word}" t)
          if(t EQUAL -1)
            string(APPEND errors "\n  ${archive_name}(${member}), from ${source}: Debian's copyright "
                                 "file gives its licence as ${word}, for which ${TABLE} has no "
                                 "third_party_text(... DEP5 ${word})")
            continue()
          endif()
          string(APPEND expression "${text_${t}_ID}")
          list(APPEND file_texts_of_${i} ${t})
        endforeach()
        if(NOT s IN_LIST stanzas_of_${i})
          list(APPEND stanzas_of_${i} ${s})
          set(stanza_${i}_${s}_EXPRESSION "${expression}")
          set(stanza_${i}_${s}_COPYRIGHT "${stanza_${s}_COPYRIGHT}")
        endif()
        list(APPEND stanza_${i}_${s}_FILES ${pattern_of_${s}})
        list(APPEND stanza_${i}_${s}_MEMBERS "${archive_name}(${member})")
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(errors)
  message(FATAL_ERROR "The link took in files whose licence the third-party notices cannot give:"
                      "${errors}")
endif()

# A licence text, as plain lines ending in a line feed; `package` is the
# package whose copyright file "copyright" means.
function(licence_text t package output)
  set(file "${text_${t}_FILE}")
  if(file STREQUAL "copyright")
    string(REGEX REPLACE ":.*" "" file "${package}")
    set(file /usr/share/doc/${file}/copyright)
  endif()
  set(text "")
  set(taking FALSE)
  if(text_${t}_DEP5) # the indented lines after "License: <name>"; " ." is blank.
    file(STRINGS "${file}" lines ENCODING UTF-8)
    foreach(line IN LISTS lines)
      if(NOT taking AND line STREQUAL "License: ${text_${t}_DEP5}")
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
  elseif(text_${t}_FROM)
    file(STRINGS "${file}" lines ENCODING UTF-8)
    foreach(line IN LISTS lines)
      if(NOT taking AND line MATCHES "${text_${t}_FROM}")
        set(taking TRUE)
      elseif(taking AND line MATCHES "${text_${t}_TO}")
        break()
      endif()
      if(taking)
        string(APPEND text "${line}\n")
      endif()
    endforeach()
  else()
    file(READ "${file}" text)
  endif()
  string(REGEX REPLACE "\n+$" "\n" text "${text}")
  if(text STREQUAL "" OR text STREQUAL "\n")
    message(FATAL_ERROR "no text for licence ${text_${t}_ID} in ${file}")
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
  list(GET package_ids_of_${i} 0 text_package)

  # The component's own licences, then those of its files with terms of
  # their own: together, the licence of what the program carries of it.
  string(REGEX MATCHALL "[^ ()]+" ids "${component_${i}_LICENSE}")
  list(REMOVE_ITEM ids AND OR WITH)
  set(licence "${component_${i}_LICENSE}")
  foreach(id IN LISTS ids)
    find_text(ID "${id}" t)
    if(t EQUAL -1)
      message(FATAL_ERROR "${TABLE} has no third_party_text(${id} ...)")
    endif()
    list(APPEND texts ${t})
    set(text_package_${t} "${text_package}")
  endforeach()
  foreach(s IN LISTS stanzas_of_${i})
    set(expression "${stanza_${i}_${s}_EXPRESSION}")
    string(REGEX MATCHALL "[^ ()]+" stanza_ids "${expression}")
    list(REMOVE_ITEM stanza_ids AND OR)
    if(expression MATCHES " OR ")
      string(APPEND licence " AND (${expression})")
    else()
      foreach(id IN LISTS stanza_ids)
        if(NOT id IN_LIST ids)
          string(APPEND licence " AND ${id}")
          list(APPEND ids ${id})
        endif()
      endforeach()
    endif()
  endforeach()
  foreach(t IN LISTS file_texts_of_${i})
    list(APPEND texts ${t})
    set(text_package_${t} "${text_package}")
  endforeach()

  string(APPEND notices "\n${rule}\n${component_${i}_NAME}\n\n"
         "  Source:    Debian source package ${source}, version ${source_version}\n"
         "  Packages:  ${packages}\n"
         "  Licence:   ${licence}\n")
  foreach(line IN LISTS component_${i}_COPYRIGHT)
    string(APPEND notices "  ${line}\n")
  endforeach()
  if(stanzas_of_${i})
    string(APPEND notices "\n"
           "  Files of it that the program carries under terms of their own, as\n"
           "  Debian's copyright file for ${text_package} gives them:\n")
    foreach(s IN LISTS stanzas_of_${i})
      list(REMOVE_DUPLICATES stanza_${i}_${s}_MEMBERS)
      list(REMOVE_DUPLICATES stanza_${i}_${s}_FILES)
      list(JOIN stanza_${i}_${s}_FILES ", " files)
      list(JOIN stanza_${i}_${s}_MEMBERS "\n               " members)
      string(APPEND notices "\n    Files:     ${files}\n"
             "    Linked:    ${members}\n"
             "    Licence:   ${stanza_${i}_${s}_EXPRESSION}\n")
      foreach(line IN LISTS stanza_${i}_${s}_COPYRIGHT)
        string(APPEND notices "    Copyright: ${line}\n")
      endforeach()
    endforeach()
  endif()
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
             "  (MIT licence) and, on ${BUILD_SYSTEM} with the packages its README names, put\n"
             "  your libc.a and its start files (rcrt1.o, crti.o, crtn.o) in a folder\n"
             "  DIR, then run in the source folder:\n"
             "      cmake --preset ${RELINK_PRESET} -DXYZ_LIBC_DIR=DIR\n"
             "      cmake --build --preset ${RELINK_PRESET} --target xyz\n"
             "  XYZ_LIBC_DIR puts DIR first where the linker looks for libraries and\n"
             "  start files (-BDIR -LDIR), so build/${RELINK_PRESET}/xyz is linked\n"
             "  with DIR/libc.a.\n")
    endif()
  endif()
  # For the SBOM, one entry a component.
  string(APPEND components_cmake
         "list(APPEND XYZ_COMPONENTS ${i})\n"
         "set(XYZ_COMPONENT_${i}_NAME [==[${component_${i}_NAME}]==])\n"
         "set(XYZ_COMPONENT_${i}_SOURCE [==[${source}]==])\n"
         "set(XYZ_COMPONENT_${i}_VERSION [==[${source_version}]==])\n"
         "set(XYZ_COMPONENT_${i}_SUBPATH [==[${component_${i}_SUBPATH}]==])\n"
         "set(XYZ_COMPONENT_${i}_LICENSE [==[${licence}]==])\n"
         "set(XYZ_COMPONENT_${i}_COPYRIGHT [==[${component_${i}_COPYRIGHT}]==])\n"
         "set(XYZ_COMPONENT_${i}_MANUFACTURER [==[${component_${i}_MANUFACTURER}]==])\n"
         "set(XYZ_COMPONENT_${i}_WEBSITE [==[${component_${i}_WEBSITE}]==])\n"
         "set(XYZ_COMPONENT_${i}_PACKAGES [==[${packages_of_${i}}]==])\n")
endforeach()

# Each text once, headed by its licence's ID and name; where two texts of
# one licence differ (a BSD licence naming other holders), each says whose
# wording it is.
list(REMOVE_DUPLICATES texts)
set(printed_ids "")
foreach(t IN LISTS texts)
  list(APPEND printed_ids "${text_${t}_ID}")
endforeach()
string(APPEND notices "\n${rule}\nLicence texts\n\n"
       "The full text of each licence that the components above name, once.\n")
foreach(t IN LISTS texts)
  licence_text(${t} "${text_package_${t}}" text)
  set(heading "${text_${t}_ID}: ${text_${t}_NAME}")
  set(same_id ${printed_ids})
  list(FILTER same_id INCLUDE REGEX "^${text_${t}_ID}$")
  list(LENGTH same_id same_id_count)
  if(same_id_count GREATER 1)
    string(APPEND heading "\n(the wording that Debian's copyright file calls ${text_${t}_DEP5})")
  endif()
  string(APPEND notices "\n${rule}\n${heading}\n${rule}\n\n${text}")
endforeach()

if(NEWLINE STREQUAL "CRLF")
  string(REPLACE "\n" "\r\n" notices "${notices}")
endif()
file(WRITE ${NOTICES} "${notices}")
# The tools that made this data, for the SBOM: the linker that wrote the
# map, and dpkg-query.
set(linker_name "")
set(linker_version "")
if(LINKER)
  execute_process(COMMAND ${LINKER} --version OUTPUT_VARIABLE version_text COMMAND_ERROR_IS_FATAL ANY)
  if(version_text MATCHES "^([^\n]+) ([0-9][^ \n]*)\n")
    set(linker_name "${CMAKE_MATCH_1}")
    set(linker_version "${CMAKE_MATCH_2}")
  endif()
endif()
execute_process(COMMAND dpkg-query --version OUTPUT_VARIABLE version_text COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "version ([0-9][^ \n]*[0-9])" version_text "${version_text}")
string(APPEND components_cmake
       "set(XYZ_TOOL_LINKER_NAME [==[${linker_name}]==])\n"
       "set(XYZ_TOOL_LINKER_VERSION [==[${linker_version}]==])\n"
       "set(XYZ_TOOL_DPKG_QUERY_VERSION [==[${CMAKE_MATCH_1}]==])\n")
file(WRITE ${COMPONENTS} "# The third-party components linked into xyz.\n${components_cmake}")
