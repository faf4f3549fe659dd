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
    # addresses (CET on x86, BTI and pointer authentication on ARM).
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
      xyz_take_compile_flag(-fcf-protection=full)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
      xyz_take_compile_flag(-mbranch-protection=standard)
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

# A static position-independent executable: it needs no C library on the
# system that runs it. (check_pie_supported() would add a -pie that undoes
# -static-pie.)
if(XYZ_STATIC_PIE)
  check_linker_flag(CXX -static-pie XYZ_LINKER_HAS_STATIC_PIE)
  if(NOT XYZ_LINKER_HAS_STATIC_PIE)
    message(FATAL_ERROR "XYZ_STATIC_PIE: this toolchain cannot link with -static-pie")
  endif()
endif()
function(xyz_static_pie target)
  if(XYZ_STATIC_PIE)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE -static-pie)
    endif()
  endif()
endfunction()
