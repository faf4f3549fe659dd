# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Cross build for 32-bit Windows with clang++, on mingw-w64's headers and
# libraries and GCC's libstdc++ for that target (the posix thread model),
# linked by mingw-w64's GNU ld; tested under Wine like the g++ build.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET i686-w64-mingw32)
set(CMAKE_CXX_COMPILER_TARGET i686-w64-mingw32)
set(CMAKE_SYSROOT /usr/i686-w64-mingw32)

# clang does not find the C++ headers and libraries of Debian's mingw-w64
# GCC by itself: the newest posix GCC gives them.
file(GLOB gcc_dirs LIST_DIRECTORIES true /usr/lib/gcc/i686-w64-mingw32/*-posix)
list(SORT gcc_dirs COMPARE NATURAL)
list(POP_BACK gcc_dirs XYZ_MINGW_GCC_DIR)
if(NOT XYZ_MINGW_GCC_DIR)
  message(FATAL_ERROR "no /usr/lib/gcc/i686-w64-mingw32/*-posix: install g++-mingw-w64-i686")
endif()
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${XYZ_MINGW_GCC_DIR}/include/c++
                                           ${XYZ_MINGW_GCC_DIR}/include/c++/i686-w64-mingw32)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=bfd -B/usr/bin/i686-w64-mingw32- -L${XYZ_MINGW_GCC_DIR}")
# One group, since libstdc++ and winpthreads call each other.
set(CMAKE_CXX_STANDARD_LIBRARIES "-Wl,--start-group -lstdc++ -lpthread -Wl,--end-group")

include(${CMAKE_CURRENT_LIST_DIR}/i686-w64-mingw32.cmake)
