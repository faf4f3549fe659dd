# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Warnings and sanitizers for the project's own targets only: code of
# others that the build compiles (GoogleTest from its sources) keeps its own.

# GCC and Clang take the usual three; MSVC its standard counterparts. No
# dynamically-sized local either (a variable-length array, or alloca):
# the VEX's statement on CVE-2023-4039 rests on the program having none.
function(xyz_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive-)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror=vla
                                             $<$<CXX_COMPILER_ID:GNU>:-Werror=alloca>)
  endif()
endfunction()

function(xyz_sanitize target)
  if(XYZ_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined
                                             -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
