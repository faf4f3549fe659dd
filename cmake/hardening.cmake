# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Hardening for what ships (XYZ_HARDEN), so that debug and test builds keep
# the plain flags; tests in the build read the result back from the
# binaries. Each flag is given only where the compiler or linker at hand
# takes it; one that is not taken is named in a warning, and the release
# tests, which read the shipped headers, fail on what it would have set.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

set(XYZ_HARDEN_COMPILE_OPTIONS "")
set(XYZ_HARDEN_LINK_OPTIONS "")
function(xyz_take_compile_flag flag)
  string(MAKE_C_IDENTIFIER "XYZ_CXX_HAS${flag}" result)
  check_cxx_compiler_flag(${flag} ${result})
  if(${result})
    list(APPEND XYZ_HARDEN_COMPILE_OPTIONS ${flag})
    set(XYZ_HARDEN_COMPILE_OPTIONS ${XYZ_HARDEN_COMPILE_OPTIONS} PARENT_SCOPE)
  else()
    message(WARNING "XYZ_HARDEN: ${CMAKE_CXX_COMPILER_ID} does not take ${flag}")
  endif()
endfunction()
function(xyz_take_link_flag flags)
  string(MAKE_C_IDENTIFIER "XYZ_LINKER_HAS_${flags}" result)
  check_linker_flag(CXX "${flags}" ${result})
  if(${result})
    list(APPEND XYZ_HARDEN_LINK_OPTIONS ${flags})
    set(XYZ_HARDEN_LINK_OPTIONS ${XYZ_HARDEN_LINK_OPTIONS} PARENT_SCOPE)
  else()
    message(WARNING "XYZ_HARDEN: the linker does not take ${flags}")
  endif()
endfunction()

if(XYZ_HARDEN)
  xyz_take_compile_flag(-fstack-protector-strong)
  if(WIN32)
    # The driver links mingw-w64's stack protector only when told at link
    # time. ASLR and DEP are the linker's defaults; said here so that they
    # stay.
    xyz_take_link_flag(-fstack-protector-strong)
    xyz_take_link_flag(LINKER:--dynamicbase,--nxcompat)
  else()
    # Level 3 where the compiler can have it; glibc drops to 2 otherwise.
    list(APPEND XYZ_HARDEN_COMPILE_OPTIONS -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3)
    xyz_take_link_flag(LINKER:-z,relro,-z,now)
    # Control-flow protection: indirect branch targets and return
    # addresses (CET on x86, BTI and pointer authentication on 64-bit
    # ARM), as the platform's row gives it; some platforms have none.
    if(XYZ_PLATFORM)
      xyz_platform_field(control_flow ${XYZ_PLATFORM} control_flow)
      if(control_flow)
        xyz_take_compile_flag(${control_flow})
      endif()
    endif()
  endif()
endif()

# The hardening flags on one of our targets; the link flags where it links.
function(xyz_harden target)
  target_compile_options(${target} PRIVATE ${XYZ_HARDEN_COMPILE_OPTIONS})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE ${XYZ_HARDEN_LINK_OPTIONS})
  endif()
endfunction()

# A static executable (XYZ_LINK), position-independent or not: it needs no
# C library on the system that runs it. (check_pie_supported() would add a
# -pie that undoes -static-pie.) The probe links against the libraries the
# program links with: the sysroot's, where there is one, which must be
# unpacked first.
if(XYZ_LINK AND NOT XYZ_LINK MATCHES "^static(-pie)?$")
  message(FATAL_ERROR "XYZ_LINK is ${XYZ_LINK}: it is empty, static or static-pie")
endif()
function(xyz_static_link target)
  if(NOT XYZ_LINK)
    return()
  endif()
  if(XYZ_LINK STREQUAL "static-pie")
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(CMAKE_REQUIRED_LINK_OPTIONS ${XYZ_SYSROOT_LINK_OPTIONS})
    string(MAKE_C_IDENTIFIER "XYZ_LINKER_HAS_${XYZ_LINK}" result)
    check_linker_flag(CXX -${XYZ_LINK} ${result})
    if(NOT ${result})
      message(FATAL_ERROR "XYZ_LINK: this toolchain cannot link with -${XYZ_LINK}"
                          "${XYZ_SYSROOT_LINK_NOTE}")
    endif()
    target_link_options(${target} PRIVATE -${XYZ_LINK})
  endif()
endfunction()
