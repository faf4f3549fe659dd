# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Run by cpack on the Windows staging tree before it packs it: xyz.exe
# signed with Authenticode (osslsigncode, SHA-256), in place, and verified
# against the given chain. Beside the package: the signature alone
# (<package>.exe.p7s), which attached to the unsigned program
# (osslsigncode attach-signature) gives the shipped one byte for byte, and
# the unsigned program that the checks attach it to. RSA signatures are
# the same for the same program and time, and the time is fixed: the
# packages' (SOURCE_DATE_EPOCH), or the certificate's start where later,
# since a signature made before its certificate was valid does not verify.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_DIRECTORY}/xyz.exe")
list(LENGTH programs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "Authenticode: ${count} xyz.exe in ${CPACK_TEMPORARY_DIRECTORY}, not one")
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    list(GET ARGN 1 step)
    message(FATAL_ERROR "Authenticode: osslsigncode ${step} failed (${result}): ${output}")
  endif()
endfunction()

execute_process(COMMAND ${CPACK_XYZ_OPENSSL} x509 -in ${CPACK_XYZ_AUTHENTICODE_CERT} -noout -startdate
                        -dateopt iso_8601
                OUTPUT_VARIABLE start OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "^notBefore=([0-9-]+) ([0-9:]+)Z$" "\\1T\\2Z" start "${start}")
execute_process(COMMAND date -u -d ${start} +%s OUTPUT_VARIABLE start OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(time $ENV{SOURCE_DATE_EPOCH})
if(start GREATER time)
  set(time ${start})
endif()
set(timestamp "")
if(CPACK_XYZ_AUTHENTICODE_TIMESTAMP_URL)
  set(timestamp -ts ${CPACK_XYZ_AUTHENTICODE_TIMESTAMP_URL})
endif()

set(program ${programs})
file(COPY_FILE ${program} ${CPACK_XYZ_UNSIGNED})
file(REMOVE ${program})
run(${CPACK_XYZ_OSSLSIGNCODE} sign -certs ${CPACK_XYZ_AUTHENTICODE_CERT} -key ${CPACK_XYZ_AUTHENTICODE_KEY}
    -h sha256 -time ${time} ${timestamp} -in ${CPACK_XYZ_UNSIGNED} -out ${program})
# The program's mode, as the layout gives it, whatever osslsigncode made.
file(CHMOD ${program} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                  WORLD_EXECUTE)
run(${CPACK_XYZ_OSSLSIGNCODE} verify -CAfile ${CPACK_XYZ_AUTHENTICODE_CERT} -in ${program})
file(REMOVE ${CPACK_XYZ_SIGNATURE})
run(${CPACK_XYZ_OSSLSIGNCODE} extract-signature -in ${program} -out ${CPACK_XYZ_SIGNATURE})
message(STATUS "Authenticode: ${program} signed, at ${time}; its signature is ${CPACK_XYZ_SIGNATURE}")
