# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Checks, from its ELF headers, that the shipped PROGRAM is a hardened static
# PIE: no program interpreter and no shared library, so it starts on any
# Linux of its architecture (x86-64 from kernel 3.2, AArch64 from 3.7)
# whatever C library the system
# has; full RELRO; a stack that cannot be executed. The stack protector and
# control-flow protection leave no header: they are read from the code of
# main in UNSTRIPPED, the same program before stripping.
# Usage: cmake -DREADELF=... -DOBJDUMP=... -DPROGRAM=... -DUNSTRIPPED=... -P check_linux_program.cmake
cmake_minimum_required(VERSION 3.19...3.31) # COMMAND_ERROR_IS_FATAL

include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)

execute_process(COMMAND ${READELF} -hW ${PROGRAM}
                OUTPUT_VARIABLE file_header COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${READELF} -lW ${PROGRAM}
                OUTPUT_VARIABLE segments COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${READELF} -dW ${PROGRAM}
                OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${READELF} -nW ${PROGRAM}
                OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)

if(NOT file_header MATCHES "Type:[ ]+DYN ")
  fail("not position-independent: the ELF type is not DYN")
endif()
if(segments MATCHES "INTERP")
  fail("has a program interpreter, so it needs the system's dynamic loader")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
if(needed)
  fail("needs shared libraries: ${needed}")
endif()
if(NOT dynamic MATCHES "\\(FLAGS_1\\)[^\n]* PIE")
  fail("the dynamic section does not mark it PIE")
endif()
if(NOT segments MATCHES "GNU_RELRO")
  fail("no RELRO segment")
endif()
if(NOT dynamic MATCHES "\\(FLAGS\\)[^\n]*BIND_NOW" OR NOT dynamic MATCHES "\\(FLAGS_1\\)[^\n]* NOW")
  fail("not bound at start (BIND_NOW), so RELRO is only partial")
endif()
if(NOT segments MATCHES "GNU_STACK[^\n]* RW  ")
  fail("the stack is executable, or the GNU_STACK header is missing")
endif()
# The machine, and the oldest kernel that glibc supports on it.
if(file_header MATCHES "Machine:[ ]+AArch64\n")
  set(kernel 3.7.0)
elseif(file_header MATCHES "Machine:[ ]+Advanced Micro Devices X86-64\n")
  set(kernel 3.2.0)
else()
  string(REGEX MATCH "Machine:[^\n]*" machine "${file_header}")
  message(FATAL_ERROR "not an x86-64 or AArch64 program: ${machine}")
endif()
string(REPLACE "." "\\." kernel_pattern ${kernel})
if(NOT notes MATCHES "OS: Linux, ABI: ${kernel_pattern}")
  fail("the ABI tag does not allow Linux ${kernel}: ${notes}")
endif()

# main takes the address of a local, so -fstack-protector-strong guards it.
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn --disassemble=main ${UNSTRIPPED}
                OUTPUT_VARIABLE main_code COMMAND_ERROR_IS_FATAL ANY)
if(NOT main_code MATCHES "<main>:")
  message(FATAL_ERROR "no main in ${UNSTRIPPED}")
endif()
if(NOT main_code MATCHES "(call|bl)[^\n]*<__stack_chk_fail")
  fail("main has no stack protector")
endif()
if(kernel STREQUAL "3.2.0" AND NOT main_code MATCHES "<main>:\n[^\n]*endbr64")
  fail("main does not start with endbr64: no -fcf-protection")
endif()
# A signed return address (paciasp, which is also a BTI landing pad), or at
# least a landing pad.
if(kernel STREQUAL "3.7.0" AND NOT main_code MATCHES "<main>:\n[^\n]*(paciasp|bti[\t ]+c)")
  fail("main starts with neither paciasp nor bti c: no -mbranch-protection")
endif()

report_failures(${PROGRAM} "static PIE, full RELRO, no executable stack, Linux ${kernel} ABI; main has the stack protector and control-flow protection")
