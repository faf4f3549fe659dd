# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# What a package holds and `cmake --install` lays out, as
# packaging/layout.txt gives it: `layout_directories`, and `layout_files`
# as "<mode> <path>". Set LAYOUT (linux or windows) and NOTICES (whether
# the release extras wrote the third-party notices) before including it.
if(NOT LAYOUT MATCHES "^(linux|windows)$")
  message(FATAL_ERROR "LAYOUT is linux or windows, not \"${LAYOUT}\"")
endif()
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../packaging/layout.txt layout_lines REGEX "^${LAYOUT} ")
set(layout_directories "")
set(layout_files "")
foreach(line IN LISTS layout_lines)
  if(NOT line MATCHES "^${LAYOUT} (notices )?([^ ]+) (.+)$")
    message(FATAL_ERROR "packaging/layout.txt: not \"<layout> [notices] <mode> <path>\": ${line}")
  endif()
  set(notices_only "${CMAKE_MATCH_1}")
  set(mode "${CMAKE_MATCH_2}")
  set(path "${CMAKE_MATCH_3}")
  if(notices_only AND NOT NOTICES)
    continue()
  endif()
  if(path MATCHES "^(.*)/$")
    list(APPEND layout_directories "${CMAKE_MATCH_1}")
  else()
    list(APPEND layout_files "${mode} ${path}")
  endif()
endforeach()
