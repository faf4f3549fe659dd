# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Cross build for 64-bit ARM Linux with Debian's cross toolchain, tested
# under qemu's user-mode emulator. g++ by default; a preset may choose
# clang++, which gets the same target, headers and libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(XYZ_TARGET_ROOT /usr/aarch64-linux-gnu)
if(NOT DEFINED CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
endif()
# Used by clang++ only: it finds Debian's cross GCC installation, and with
# it the C++ headers and libraries, from the target triple.
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)

set(CMAKE_FIND_ROOT_PATH ${XYZ_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No binfmt_misc here: every target program starts through the emulator,
# which finds the target's dynamic loader and libraries under its root.
find_program(QEMU_AARCH64 qemu-aarch64)
if(QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_AARCH64} -L ${XYZ_TARGET_ROOT})
endif()
