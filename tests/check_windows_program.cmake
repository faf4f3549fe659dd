# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Checks, from its PE headers, that the shipped PROGRAM is a 32-bit x86
# Windows console program that needs no DLL of the compiler's runtime, so
# that it runs on a stock Windows, with ASLR (a relocatable image marked
# DYNAMIC_BASE) and DEP (NX_COMPAT). The stack protector leaves no header:
# it is read from the code of main in UNSTRIPPED, the same program before
# stripping. With EPOCH, its time stamp must be that time. It declares
# Windows Vista as its minimum, and imports only functions that Vista has.
# Usage: cmake -DOBJDUMP=... -DPROGRAM=... -DUNSTRIPPED=... -DALLOWED_IMPORTS=... [-DEPOCH=...]
#              -P check_windows_program.cmake
cmake_minimum_required(VERSION 3.19...3.31) # COMMAND_ERROR_IS_FATAL

include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)

execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 ${OBJDUMP} -p ${PROGRAM}
                OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${OBJDUMP} -h ${PROGRAM}
                OUTPUT_VARIABLE sections COMMAND_ERROR_IS_FATAL ANY)

if(NOT headers MATCHES "file format pei-i386")
  fail("not a PE32 program for Intel 80386")
endif()
if(NOT headers MATCHES "Subsystem[\t ]+0+3[\t ]+\\(Windows CUI\\)")
  fail("not a console program")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
if(imports MATCHES "libstdc|libgcc|libwinpthread|libssp")
  fail("needs the compiler's runtime DLLs: ${imports}")
endif()
# Each imported function must be on the list of those that the declared
# minimum, Windows Vista (6.0), has; and the headers must declare it.
file(STRINGS ${ALLOWED_IMPORTS} allowed REGEX "^[^#]")
string(REGEX MATCHALL "DLL Name: [^\n]+|\n\t[0-9a-f]+\t +[0-9]+  [^\n]+" import_lines "${headers}")
foreach(line IN LISTS import_lines)
  if(line MATCHES "^DLL Name: (.+)$")
    string(TOUPPER "${CMAKE_MATCH_1}" dll)
  else()
    string(REGEX REPLACE "^.*  " "${dll} " import "${line}")
    if(NOT import IN_LIST allowed)
      fail("imports ${import}, which is not on ${ALLOWED_IMPORTS}")
    endif()
  endif()
endforeach()
foreach(field IN ITEMS OSystemVersion SubsystemVersion)
  if(NOT headers MATCHES "Major${field}[\t ]+6\n" OR NOT headers MATCHES "Minor${field}[\t ]+0\n")
    fail("the ${field} fields do not declare Windows Vista (6.0)")
  endif()
endforeach()

string(REGEX MATCH "DllCharacteristics[^\n]*\n(\t+[A-Z_]+\n)*" dll_characteristics "${headers}")
if(NOT dll_characteristics MATCHES "DYNAMIC_BASE")
  fail("not marked DYNAMIC_BASE: no ASLR")
endif()
if(NOT dll_characteristics MATCHES "NX_COMPAT")
  fail("not marked NX_COMPAT: no DEP")
endif()
# Windows moves an image only if it keeps its base relocations.
string(REGEX MATCH "\nCharacteristics[^\n]*\n(\t[^\n]+\n)*" characteristics "${headers}")
if(characteristics MATCHES "relocations stripped" OR NOT sections MATCHES " \\.reloc ")
  fail("its base relocations are stripped, so ASLR cannot move it")
endif()

if(EPOCH)
  # As objdump writes it: ctime's form, the day padded with a blank.
  set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
  string(TIMESTAMP day "%d" UTC)
  string(REGEX REPLACE "^0" " " day "${day}")
  string(TIMESTAMP stamp "%a %b ${day} %H:%M:%S %Y" UTC)
  if(NOT headers MATCHES "Time/Date[\t ]+${stamp}\n")
    string(REGEX MATCH "Time/Date[^\n]*" actual "${headers}")
    fail("its time stamp is not ${stamp} (SOURCE_DATE_EPOCH ${EPOCH}): ${actual}")
  endif()
endif()

# main takes the address of a local, so -fstack-protector-strong guards it.
execute_process(COMMAND ${OBJDUMP} -d --disassemble=_main ${UNSTRIPPED}
                OUTPUT_VARIABLE main_code COMMAND_ERROR_IS_FATAL ANY)
if(NOT main_code MATCHES "<_main>:")
  message(FATAL_ERROR "no main in ${UNSTRIPPED}")
endif()
if(NOT main_code MATCHES "call[^\n]*<___stack_chk_fail>")
  fail("main has no stack protector")
endif()

report_failures(${PROGRAM} "PE32 console program for Windows Vista and later; imports ${imports}; DYNAMIC_BASE with relocations, NX_COMPAT; main has the stack protector")
