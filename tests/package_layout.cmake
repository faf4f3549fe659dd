# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# What a package holds and `cmake --install` lays out, for the checks of
# both: `layout_directories`, and `layout_files` as "<mode> <path>". Set
# LAYOUT (linux or windows) and NOTICES (whether the release extras wrote
# the third-party notices) before including it.
if(LAYOUT STREQUAL "linux")
  set(layout_directories bin share share/doc share/doc/xyz share/man share/man/man1)
  set(layout_files "-rwxr-xr-x bin/xyz" "-rw-r--r-- share/doc/xyz/README.md"
                   "-rw-r--r-- share/doc/xyz/LICENSE" "-rw-r--r-- share/man/man1/xyz.1")
  if(NOTICES)
    list(APPEND layout_files "-rw-r--r-- share/doc/xyz/THIRD-PARTY-NOTICES")
  endif()
elseif(LAYOUT STREQUAL "windows")
  set(layout_directories "")
  set(layout_files "-rwxr-xr-x xyz.exe" "-rw-r--r-- README.txt" "-rw-r--r-- LICENSE.txt")
  if(NOTICES)
    list(APPEND layout_files "-rw-r--r-- THIRD-PARTY-NOTICES.txt")
  endif()
else()
  message(FATAL_ERROR "LAYOUT is linux or windows, not \"${LAYOUT}\"")
endif()
