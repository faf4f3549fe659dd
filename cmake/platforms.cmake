# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# The release platforms: packaging/platforms.json, one row each, which the
# toolchain, the sysroot, the hardening, the packages, the tests, the
# release command and CI read (its fields are in docs/developing.md).
# Included by the cross toolchain file before project(), and by
# CMakeLists.txt, where XYZ_PLATFORM names this build's row: a release
# preset sets it, and otherwise it is the row whose system and processor
# are the target's, if any. Reading JSON needs CMake 3.19; with an older
# one no row is read, which only the release builds need.
get_filename_component(XYZ_PLATFORMS_FILE ${CMAKE_CURRENT_LIST_DIR}/../packaging/platforms.json
                       ABSOLUTE)

# `out`: the names of the rows, in the table's order.
function(xyz_platform_names out)
  file(READ ${XYZ_PLATFORMS_FILE} table)
  string(JSON count LENGTH "${table}" platforms)
  math(EXPR last "${count} - 1")
  set(names "")
  foreach(i RANGE ${last})
    string(JSON name GET "${table}" platforms ${i} name)
    list(APPEND names ${name})
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# `out`: the value of `field` (with the names under it, for an object) in
# the row named `platform`; a JSON list becomes a CMake list. A row or a
# field that the table lacks stops the configure.
function(xyz_platform_field out platform field)
  file(READ ${XYZ_PLATFORMS_FILE} table)
  xyz_platform_names(names)
  list(FIND names "${platform}" i)
  if(i LESS 0)
    message(FATAL_ERROR "${XYZ_PLATFORMS_FILE} has no platform ${platform}: add its row there")
  endif()
  string(JSON type ERROR_VARIABLE missing TYPE "${table}" platforms ${i} ${field} ${ARGN})
  if(missing)
    message(FATAL_ERROR "${XYZ_PLATFORMS_FILE}: the row ${platform} has no ${field} ${ARGN}")
  endif()
  if(type STREQUAL "ARRAY")
    string(JSON length LENGTH "${table}" platforms ${i} ${field} ${ARGN})
    set(values "")
    if(length GREATER 0)
      math(EXPR end "${length} - 1")
      foreach(j RANGE ${end})
        string(JSON value GET "${table}" platforms ${i} ${field} ${ARGN} ${j})
        list(APPEND values "${value}")
      endforeach()
    endif()
    set(${out} "${values}" PARENT_SCOPE)
  else()
    string(JSON value GET "${table}" platforms ${i} ${field} ${ARGN})
    set(${out} "${value}" PARENT_SCOPE)
  endif()
endfunction()

# `out`: the name of the row for `system` and `processor`, or "".
function(xyz_platform_of out system processor)
  xyz_platform_names(names)
  set(${out} "" PARENT_SCOPE)
  foreach(name IN LISTS names)
    xyz_platform_field(row_system ${name} system)
    xyz_platform_field(row_processor ${name} processor)
    if(row_system STREQUAL system AND row_processor STREQUAL processor)
      set(${out} ${name} PARENT_SCOPE)
    endif()
  endforeach()
endfunction()
