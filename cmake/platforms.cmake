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

# `out`: the value of `field` (with the names under it, for an object) in
# the row named `platform`; a JSON list becomes a CMake list. A row or a
# field that the table lacks stops the configure.
function(xyz_platform_field out platform field)
  file(READ ${XYZ_PLATFORMS_FILE} table)
  string(JSON count LENGTH "${table}" platforms)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON name GET "${table}" platforms ${i} name)
    if(name STREQUAL platform)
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
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${XYZ_PLATFORMS_FILE} has no platform ${platform}: add its row there")
endfunction()

# `out`: the name of the row for `system` and `processor`, or "".
function(xyz_platform_of out system processor)
  file(READ ${XYZ_PLATFORMS_FILE} table)
  string(JSON count LENGTH "${table}" platforms)
  math(EXPR last "${count} - 1")
  set(${out} "" PARENT_SCOPE)
  foreach(i RANGE ${last})
    string(JSON row_system GET "${table}" platforms ${i} system)
    string(JSON row_processor GET "${table}" platforms ${i} processor)
    if(row_system STREQUAL system AND row_processor STREQUAL processor)
      string(JSON name GET "${table}" platforms ${i} name)
      set(${out} ${name} PARENT_SCOPE)
    endif()
  endforeach()
endfunction()
