# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Hardening for what ships, on by option, so that debug and test builds keep
# the plain flags. Tests in the build read the result back from the binaries.
# Each flag is given only where the compiler or linker at hand takes it; one
# that is not taken is named in a warning, and the release tests, which read
# the shipped headers, fail on what it would have set.
option(XYZ_HARDEN "Build with the stack protector, fortified glibc calls, control-flow protection, full RELRO (Linux) and ASLR and DEP (Windows)" OFF)
option(XYZ_STATIC_PIE "Link xyz as a static position-independent executable, which needs no C library on the system that runs it" OFF)

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

# Add each flag that the compiler, or the linker, takes.
function(xyz_harden_compile)
  foreach(flag IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "XYZ_CXX_HAS${flag}" result)
    check_cxx_compiler_flag(${flag} ${result})
    if(${result})
      add_compile_options(${flag})
    else()
      message(WARNING "XYZ_HARDEN: ${CMAKE_CXX_COMPILER_ID} does not take ${flag}")
    endif()
  endforeach()
endfunction()
function(xyz_harden_link flags)
  string(MAKE_C_IDENTIFIER "XYZ_LINKER_HAS_${flags}" result)
  check_linker_flag(CXX "${flags}" ${result})
  if(${result})
    add_link_options(${flags})
  else()
    message(WARNING "XYZ_HARDEN: the linker does not take ${flags}")
  endif()
endfunction()

if(XYZ_HARDEN)
  xyz_harden_compile(-fstack-protector-strong)
  if(WIN32)
    # The driver links mingw-w64's stack protector only when told at link
    # time. ASLR and DEP are the linker's defaults; said here so that they
    # stay.
    xyz_harden_link(-fstack-protector-strong)
    xyz_harden_link(LINKER:--dynamicbase,--nxcompat)
  else()
    # Level 3 where the compiler can have it; glibc drops to 2 otherwise.
    add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3)
    xyz_harden_link(LINKER:-z,relro,-z,now)
    # Control-flow protection: indirect branch targets and return
    # addresses (CET on x86, BTI and pointer authentication on ARM).
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
      xyz_harden_compile(-fcf-protection=full)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
      xyz_harden_compile(-mbranch-protection=standard)
    endif()
  endif()
endif()

if(XYZ_STATIC_PIE)
  if(WIN32)
    message(FATAL_ERROR "XYZ_STATIC_PIE is for ELF targets; the Windows build is static already")
  endif()
  check_linker_flag(CXX -static-pie XYZ_LINKER_HAS_STATIC_PIE)
  if(NOT XYZ_LINKER_HAS_STATIC_PIE)
    message(FATAL_ERROR "XYZ_STATIC_PIE: this toolchain cannot link with -static-pie")
  endif()
  # Position-independent code, linked with -static-pie on the xyz target
  # itself. (check_pie_supported() would add a -pie that undoes it.)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
