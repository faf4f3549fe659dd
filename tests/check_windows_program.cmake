# Checks that PROGRAM is a 32-bit x86 Windows console program that needs no
# DLL of the compiler's runtime, so that it runs on a stock Windows.
# Usage: cmake -DOBJDUMP=... -DPROGRAM=... -P check_windows_program.cmake
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed: ${result}")
endif()
if(NOT headers MATCHES "file format pei-i386")
  message(FATAL_ERROR "${PROGRAM} is not a PE32 program for Intel 80386")
endif()
if(NOT headers MATCHES "Subsystem[\t ]+0+3[\t ]+\\(Windows CUI\\)")
  message(FATAL_ERROR "${PROGRAM} is not a console program")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
message(STATUS "${PROGRAM} imports: ${imports}")
if(imports MATCHES "libstdc|libgcc|libwinpthread")
  message(FATAL_ERROR "${PROGRAM} needs the compiler's runtime DLLs: ${imports}")
endif()
