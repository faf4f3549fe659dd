# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# What a GNU ld map says went into a program, and which of it the project
# built itself: one definition for the notices script and for the test that
# checks the notices against the link.

# The files whose code the link put into the program, as the map names
# them: every object file it loaded (in `linked`), and every archive that
# gave it at least one member (in `linked`, and in `archives`, with the
# members of the n-th in `members_of_<n>`). Shared libraries, which the
# program only refers to, go in `shared`.
function(xyz_read_link_map map linked shared archives)
  file(STRINGS ${map} map_lines REGEX "^(LOAD |[^ ]+\\.a\\()")
  set(linked_files "")
  set(shared_files "")
  set(archive_files "")
  foreach(line IN LISTS map_lines)
    if(line MATCHES "^LOAD (.+)$")
      set(loaded "${CMAKE_MATCH_1}")
      if(loaded MATCHES "\\.so(\\.[0-9]+)*$|\\.dll$")
        list(APPEND shared_files "${loaded}")
      elseif(NOT loaded MATCHES "\\.a$" AND NOT loaded STREQUAL "dll stuff")
        list(APPEND linked_files "${loaded}")
      endif()
    elseif(line MATCHES "^([^ ]+\\.a)\\(([^)]+)\\)")
      list(APPEND linked_files "${CMAKE_MATCH_1}")
      list(FIND archive_files "${CMAKE_MATCH_1}" a)
      if(a EQUAL -1)
        list(LENGTH archive_files a)
        list(APPEND archive_files "${CMAKE_MATCH_1}")
      endif()
      list(APPEND members_of_${a} "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES linked_files)
  list(REMOVE_DUPLICATES shared_files)
  list(LENGTH archive_files count)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(a RANGE ${last})
      list(REMOVE_DUPLICATES members_of_${a})
      set(members_of_${a} "${members_of_${a}}" PARENT_SCOPE)
    endforeach()
  endif()
  set(${linked} "${linked_files}" PARENT_SCOPE)
  set(${shared} "${shared_files}" PARENT_SCOPE)
  set(${archives} "${archive_files}" PARENT_SCOPE)
endfunction()

# Whether the project built `path`: files in the build directory (the map
# names them relative to it), the objects that GCC's link-time optimisation
# made from them (in /tmp: <name>.ltrans<n>.ltrans.o), and files in
# `own_dirs`, which whoever builds supplies (XYZ_LIBC_DIR).
function(xyz_built_here path build_dir own_dirs output)
  set(${output} TRUE PARENT_SCOPE)
  if(path MATCHES "\\.ltrans[0-9]*\\.ltrans\\.o$" OR NOT IS_ABSOLUTE "${path}")
    return()
  endif()
  foreach(dir IN LISTS build_dir own_dirs)
    cmake_path(IS_PREFIX dir "${path}" NORMALIZE inside)
    if(inside)
      return()
    endif()
  endforeach()
  set(${output} FALSE PARENT_SCOPE)
endfunction()
