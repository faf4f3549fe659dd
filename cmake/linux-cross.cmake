# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Cross build for a Linux platform of packaging/platforms.json, named by
# XYZ_PLATFORM (the preset sets it), with Debian's cross toolchain for its
# triplet, tested under its qemu user-mode emulator. g++ by default; a
# preset may choose clang++, which gets the same target, headers and
# libraries.
include(${CMAKE_CURRENT_LIST_DIR}/platforms.cmake)
if(NOT XYZ_PLATFORM)
  message(FATAL_ERROR "cmake/linux-cross.cmake builds for the platform that XYZ_PLATFORM names, "
                      "a row of packaging/platforms.json: set it (-DXYZ_PLATFORM=...)")
endif()
# The projects that CMake's checks make read this file too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES XYZ_PLATFORM)
xyz_platform_field(processor ${XYZ_PLATFORM} processor)
xyz_platform_field(triplet ${XYZ_PLATFORM} triplet)
xyz_platform_field(compiler ${XYZ_PLATFORM} compiler)
xyz_platform_field(emulator ${XYZ_PLATFORM} emulator)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})

set(XYZ_TARGET_ROOT /usr/${triplet})
if(NOT DEFINED CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER ${compiler})
endif()
# Used by clang++ only: it finds Debian's cross GCC installation, and with
# it the C++ headers and libraries, from the target triple.
set(CMAKE_CXX_COMPILER_TARGET ${triplet})

set(CMAKE_FIND_ROOT_PATH ${XYZ_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No binfmt_misc here: every target program starts through the emulator,
# which finds the target's dynamic loader and libraries under its root.
list(GET emulator 0 emulator)
find_program(XYZ_EMULATOR ${emulator})
if(XYZ_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${XYZ_EMULATOR} -L ${XYZ_TARGET_ROOT})
endif()
