# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Helpers for the check scripts: they gather every failure, then report
# them all at once.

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

# Runs cmake/third_party_notices.cmake of SOURCE_DIR on a link map, as the
# build does, writing into `work_dir`; its status goes in `result`, and its
# message, with CMake's line wrapping undone, in `message`. Any further
# arguments are passed to the script (-DOBJDUMP=..., say).
function(run_notices_script map build_dir table work_dir result message)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DMAP=${map} -DBUILD_DIR=${build_dir} -DTABLE=${table}
            -DNOTICES=${work_dir}/notices -DNEWLINE=LF -DLICENSE_FILE=LICENSE
            -DCOMPONENTS=${work_dir}/components.cmake -DVERSION=0 -DPLATFORM=test ${ARGN}
            -P ${SOURCE_DIR}/cmake/third_party_notices.cmake
    RESULT_VARIABLE status ERROR_VARIABLE text)
  string(REGEX REPLACE "\n +" " " text "${text}")
  set(${result} "${status}" PARENT_SCOPE)
  set(${message} "${text}" PARENT_SCOPE)
endfunction()
