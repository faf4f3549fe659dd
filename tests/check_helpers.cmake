# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Helpers for the check scripts: they gather every failure, then report
# them all at once.

set(errors "")

# Records a failure; report_failures() ends the script with all of them.
macro(fail message)
  string(APPEND errors "\n  ${message}")
endmacro()

# Runs a command and puts its standard output in `output`; a command that
# fails ends the script at once.
function(run output)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed: ${result}")
  endif()
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

# Fails the script, naming `what`, if anything failed; else says `summary`.
function(report_failures what summary)
  if(errors)
    message(FATAL_ERROR "${what}:${errors}")
  endif()
  message(STATUS "${what}: ${summary}")
endfunction()
