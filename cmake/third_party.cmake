# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# The third-party code that ships inside xyz, read from its link: the linker
# writes a map of every file it used, and a script run right after the link
# turns that into THIRD-PARTY-NOTICES and the list of components that the
# SBOM (cmake/cpack_sbom.cmake) describes. Part of the release extras,
# which need Debian's package database. Include it after the xyz target.

set(XYZ_LIBC_DIR "" CACHE PATH
    "A folder holding a C library (libc.a and its start files) to link xyz with instead of the system's")
if(XYZ_LIBC_DIR)
  target_link_options(xyz PRIVATE -B${XYZ_LIBC_DIR} -L${XYZ_LIBC_DIR})
endif()

set(XYZ_LINK_MAP ${PROJECT_BINARY_DIR}/xyz.map)
# For Windows, a text file that Notepad opens.
if(WIN32)
  set(XYZ_NOTICES ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
  set(notices_newline CRLF)
  set(licence_file LICENSE.txt)
else()
  set(XYZ_NOTICES ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES)
  set(notices_newline LF)
  set(licence_file LICENSE)
endif()
set(XYZ_COMPONENTS ${PROJECT_BINARY_DIR}/third_party_components.cmake)
# The script reads the map as GNU ld writes it.
include(CheckLinkerFlag)
check_linker_flag(CXX LINKER:-Map=${PROJECT_BINARY_DIR}/CMakeFiles/check.map XYZ_LINKER_HAS_MAP)
if(NOT XYZ_LINKER_HAS_MAP)
  message(FATAL_ERROR "XYZ_RELEASE_EXTRAS reads the link map that GNU ld writes (-Map), "
                      "which this linker does not take")
endif()
target_link_options(xyz PRIVATE LINKER:-Map=${XYZ_LINK_MAP})

# The notices say how to link xyz again with a changed C library, which
# Windows' system DLLs do not call for.
if(WIN32)
  set(notices_platform "Windows (xyz.exe)")
  set(relink_preset "")
else()
  set(notices_platform "Linux on ${CMAKE_SYSTEM_PROCESSOR} (bin/xyz)")
  set(relink_preset ${XYZ_PRESET})
  if(NOT relink_preset)
    set(relink_preset release)
  endif()
endif()

# The linker that the compiler driver runs, whose version the SBOM names.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-prog-name=ld OUTPUT_VARIABLE XYZ_LINKER
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

add_custom_command(
  TARGET xyz POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DMAP=${XYZ_LINK_MAP} -DBUILD_DIR=${PROJECT_BINARY_DIR}
          -DTABLE=${PROJECT_SOURCE_DIR}/packaging/third-party.cmake -DNOTICES=${XYZ_NOTICES}
          -DNEWLINE=${notices_newline} -DLICENSE_FILE=${licence_file}
          -DCOMPONENTS=${XYZ_COMPONENTS} -DVERSION=${PROJECT_VERSION}
          "-DPLATFORM=${notices_platform}" "-DRELINK_PRESET=${relink_preset}"
          "-DOWN_DIRS=${XYZ_LIBC_DIR}" -DOBJDUMP=${CMAKE_OBJDUMP} -DLINKER=${XYZ_LINKER}
          -P ${PROJECT_SOURCE_DIR}/cmake/third_party_notices.cmake
  BYPRODUCTS ${XYZ_NOTICES} ${XYZ_COMPONENTS}
  COMMENT "Listing the third-party code linked into xyz"
  VERBATIM)
# A change to the table or the script makes the link, and so the notices,
# again.
set_property(TARGET xyz APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/third-party.cmake
                                                     ${PROJECT_SOURCE_DIR}/cmake/third_party_notices.cmake)
