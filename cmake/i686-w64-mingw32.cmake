# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Cross build for 32-bit Windows with mingw-w64, tested under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

# The posix thread model: the win32 one has no std::mutex, which
# GoogleTest needs. (cmake/i686-w64-mingw32-clang.cmake sets clang++
# before it includes this file.)
if(NOT DEFINED CMAKE_CXX_COMPILER)
  set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
  set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
endif()
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# SSE2 arithmetic, as the platform's own compiler uses for 32-bit x86, so
# results match the 64-bit build bit for bit instead of carrying x87 excess
# precision.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
# The compiler's runtime linked in, so the program needs only system DLLs.
string(STRIP "${CMAKE_EXE_LINKER_FLAGS_INIT} -static" CMAKE_EXE_LINKER_FLAGS_INIT)

# Run the Windows programs under Wine, with a prefix of the build's own and
# no debug output. mscoree and mshtml are off so that setting the prefix up
# asks for no downloads. Wine's server and its services, which the first
# program of a session starts, outlive it holding its standard output and
# error, so that whoever reads them to their end waits for the session to
# end: each run starts the session first where none is running, with none
# of them (wineboot), one run at a time (flock), and the session stays a
# few seconds for the next run.
find_program(WINE wine)
find_program(WINESERVER wineserver)
if(WINE AND WINESERVER)
  set(XYZ_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
  set(start_session "\"$0\" -p5 </dev/null >/dev/null 2>&1 && \"$1\" wineboot </dev/null >/dev/null 2>&1")
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEPREFIX=${XYZ_WINE_PREFIX} WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml="
      sh -c "flock -o \"$WINEPREFIX.lock\" sh -c '${start_session}' \"$0\" \"$1\" || : && exec \"$@\""
      ${WINESERVER} ${WINE})
endif()
