# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Hardening for what ships, on by option, so that debug and test builds keep
# the plain flags. Tests in the build read the result back from the binaries.
option(XYZ_HARDEN "Build with the stack protector, fortified glibc calls, control-flow protection, full RELRO (Linux) and ASLR and DEP (Windows)" OFF)
option(XYZ_STATIC_PIE "Link xyz as a static position-independent executable, which needs no C library on the system that runs it" OFF)

if(XYZ_HARDEN)
  add_compile_options(-fstack-protector-strong)
  if(WIN32)
    # The driver links mingw-w64's stack protector only when told at link
    # time. ASLR and DEP are the linker's defaults; said here so that they
    # stay.
    add_link_options(-fstack-protector-strong LINKER:--dynamicbase,--nxcompat)
  else()
    # Level 3 where the compiler can have it; glibc drops to 2 otherwise.
    add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3)
    add_link_options(LINKER:-z,relro,-z,now)
    # Control-flow protection: indirect branch targets and return
    # addresses (CET on x86, BTI and pointer authentication on ARM).
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
      add_compile_options(-fcf-protection=full)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
      add_compile_options(-mbranch-protection=standard)
    endif()
  endif()
endif()

if(XYZ_STATIC_PIE)
  if(WIN32)
    message(FATAL_ERROR "XYZ_STATIC_PIE is for ELF targets; the Windows build is static already")
  endif()
  # Position-independent code, linked with -static-pie on the xyz target
  # itself. (check_pie_supported() would add a -pie that undoes it.)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
