# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Helpers for the check scripts: they gather every failure, then report
# them all at once. The tools they run speak C, as in the build.

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/c_locale.cmake)
set(errors "")

# Records a failure; report_failures() ends the script with all of them.
macro(fail message)
  string(APPEND errors "\n  ${message}")
endmacro()

# Fails the script, naming `what`, if anything failed; else says `summary`.
function(report_failures what summary)
  if(errors)
    message(FATAL_ERROR "${what}:${errors}")
  endif()
  message(STATUS "${what}: ${summary}")
endfunction()
