# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Checks that INLINED (the benchmark, linked with link-time optimisation)
# holds no call to the vector operators, and that CALLED (built without it)
# does: so the pattern is shown to find a call where there is one, and a
# change of the operators' names cannot make the check pass by itself.
# Usage: cmake -DOBJDUMP=<objdump> -DINLINED=<program> -DCALLED=<program>
#              -P check_operators_inlined.cmake
cmake_minimum_required(VERSION 3.19...3.31) # COMMAND_ERROR_IS_FATAL

include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)

execute_process(COMMAND ${OBJDUMP} -d ${CALLED} OUTPUT_VARIABLE called COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${OBJDUMP} -d ${INLINED} OUTPUT_VARIABLE inlined COMMAND_ERROR_IS_FATAL ANY)
foreach(operator IN ITEMS "operator+=_ZplR3xyzS0_" "operator*=_ZmlR3xyzS0_")
  string(REGEX MATCH "^([^=]+)=(.+)$" operator "${operator}")
  set(name "${CMAKE_MATCH_1}")
  set(call "call[^\n]*<${CMAKE_MATCH_2}>")
  if(NOT called MATCHES "${call}")
    fail("${CALLED} holds no call matching \"${call}\" to ${name}, so the check cannot see one")
  endif()
  if(inlined MATCHES "${call}")
    fail("${INLINED} calls ${name}: link-time optimisation did not inline it")
  endif()
endforeach()
report_failures(${INLINED} "no call to the operators, where ${CALLED} has both")
