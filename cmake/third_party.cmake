# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# The third-party code that ships inside a program, read from its link: the
# linker writes a map of every file it used, and tools/notices_sbom turns
# that into THIRD-PARTY-NOTICES, the list of
# components that the SBOM (cmake/cpack_sbom.cmake) describes, and the
# statements of its VEX on their CVEs, checked against the link. These are
# the release extras (XYZ_RELEASE_EXTRAS), which read Debian's package
# database.

if(XYZ_RELEASE_EXTRAS)
  # Releases are made with the presets, which need CMake 3.25, and the
  # extras are built and tested with no older one.
  if(CMAKE_VERSION VERSION_LESS 3.25)
    message(FATAL_ERROR "XYZ_RELEASE_EXTRAS needs CMake 3.25 or newer, as the release presets "
                        "do; this is CMake ${CMAKE_VERSION}. To build the program with it, "
                        "configure without XYZ_RELEASE_EXTRAS.")
  endif()
  set(XYZ_LINK_MAP ${PROJECT_BINARY_DIR}/xyz.map)
  set(XYZ_COMPONENTS ${PROJECT_BINARY_DIR}/third_party_components.json)
  # What the notices and the SBOM say of the release itself, written once
  # by cmake/packaging.cmake, which knows the packages.
  set(XYZ_RELEASE_FACTS ${PROJECT_BINARY_DIR}/release.json)
  # For Windows, a text file that Notepad opens.
  if(WIN32)
    set(XYZ_NOTICES ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
  else()
    set(XYZ_NOTICES ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES)
    # The same, in Debian's copyright format, for the Debian package.
    set(XYZ_DEBIAN_COPYRIGHT ${PROJECT_BINARY_DIR}/debian/copyright)
  endif()

  # Say so before anything is built, not at the link.
  execute_process(COMMAND dpkg-query --version RESULT_VARIABLE dpkg_query_result OUTPUT_QUIET
                  ERROR_QUIET)
  if(NOT dpkg_query_result EQUAL 0)
    message(FATAL_ERROR
            "XYZ_RELEASE_EXTRAS is on, but dpkg-query does not run here (${dpkg_query_result}). "
            "The release extras (the third-party notices, the SBOM and the package tests) read "
            "Debian's package database, so releases are made on Debian or Ubuntu. To build "
            "the program on this system, configure without XYZ_RELEASE_EXTRAS (or without a "
            "release preset).")
  endif()
  # The notices and the SBOM are written by the package tools/notices_sbom,
  # on Debian's Python with python3-debian and python3-license-expression.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(XYZ_PYTHON_TOOL ${CMAKE_COMMAND} -E env PYTHONPATH=${PROJECT_SOURCE_DIR}/tools
      ${Python3_EXECUTABLE} -B -m)
  set(XYZ_NOTICES_SBOM ${XYZ_PYTHON_TOOL} notices_sbom)
  execute_process(COMMAND ${Python3_EXECUTABLE} -c "import debian.copyright, license_expression, tomllib"
                  RESULT_VARIABLE python_modules_result OUTPUT_QUIET ERROR_QUIET)
  if(NOT python_modules_result EQUAL 0)
    message(FATAL_ERROR "XYZ_RELEASE_EXTRAS: ${Python3_EXECUTABLE} lacks python3-debian or "
                        "python3-license-expression (or is older than 3.11): apt-get install "
                        "python3-debian python3-license-expression, and point Python3_EXECUTABLE "
                        "at Debian's /usr/bin/python3")
  endif()
  # The program reads the map as GNU ld writes it.
  include(CheckLinkerFlag)
  check_linker_flag(CXX LINKER:-Map=${PROJECT_BINARY_DIR}/CMakeFiles/check.map XYZ_LINKER_HAS_MAP)
  if(NOT XYZ_LINKER_HAS_MAP)
    message(FATAL_ERROR "XYZ_RELEASE_EXTRAS reads the link map that GNU ld writes (-Map), "
                        "which this linker does not take")
  endif()
  # The linker that the compiler driver runs, whose version the SBOM names.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-prog-name=ld OUTPUT_VARIABLE XYZ_LINKER
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  # The system the release is built on, which the relinking instructions
  # name: "Debian 12", from /etc/os-release.
  cmake_host_system_information(RESULT os_name QUERY DISTRIB_NAME)
  cmake_host_system_information(RESULT os_version QUERY DISTRIB_VERSION_ID)
  string(REGEX REPLACE " .*" "" os_name "${os_name}")
  set(XYZ_BUILD_SYSTEM "${os_name} ${os_version}")
endif()

# The link map of `target`, the program that ships, and its notices and
# SBOM components, made from that map. They are build outputs of the map:
# a change to the table or the generator writes them again, and does not
# link the program again.
function(xyz_release_extras target)
  if(XYZ_LIBC_DIR)
    target_link_options(${target} PRIVATE -B${XYZ_LIBC_DIR} -L${XYZ_LIBC_DIR})
  endif()
  target_link_options(${target} PRIVATE LINKER:-Map=${XYZ_LINK_MAP})
  # The map is read as English: the link writes it in the C locale. The
  # launchers chain (each is `cmake -E env ...` before the next), so this
  # one keeps any other, such as the PE link's SOURCE_DATE_EPOCH.
  set_property(TARGET ${target} APPEND PROPERTY CXX_LINKER_LAUNCHER ${XYZ_IN_C_LOCALE})
  file(GLOB generator_sources ${PROJECT_SOURCE_DIR}/tools/notices_sbom/*.py)
  # They name the packages and the dpkg-query that dpkg's database gives:
  # made again when it changes, as when a package is upgraded.
  set(dpkg_database "")
  if(EXISTS /var/lib/dpkg/status)
    set(dpkg_database /var/lib/dpkg/status)
  endif()
  add_custom_command(
    OUTPUT ${XYZ_NOTICES} ${XYZ_COMPONENTS} ${XYZ_DEBIAN_COPYRIGHT}
    COMMAND ${XYZ_NOTICES_SBOM} notices --release ${XYZ_RELEASE_FACTS} --map ${XYZ_LINK_MAP}
            --program $<TARGET_FILE:${target}> --build-dir ${PROJECT_BINARY_DIR}
            "$<$<BOOL:${XYZ_LIBC_DIR}>:--own-dir=${XYZ_LIBC_DIR}>"
            "$<$<BOOL:${XYZ_SYSROOT}>:--sysroot=${XYZ_SYSROOT}>"
            "$<$<BOOL:${XYZ_C_LIBRARY_SOURCE}>:--c-library-source=${XYZ_C_LIBRARY_SOURCE}>"
            --table ${PROJECT_SOURCE_DIR}/packaging/third-party.toml
            --vulnerabilities ${PROJECT_SOURCE_DIR}/packaging/vulnerabilities.toml --notices ${XYZ_NOTICES}
            --components ${XYZ_COMPONENTS}
            "$<$<BOOL:${XYZ_DEBIAN_COPYRIGHT}>:--debian-copyright=${XYZ_DEBIAN_COPYRIGHT}>"
            "$<$<BOOL:${XYZ_DEBIAN_COPYRIGHT}>:--licence=${PROJECT_SOURCE_DIR}/LICENSE>"
    DEPENDS ${target} ${XYZ_RELEASE_FACTS} ${PROJECT_SOURCE_DIR}/packaging/third-party.toml
            ${PROJECT_SOURCE_DIR}/packaging/vulnerabilities.toml
            ${PROJECT_SOURCE_DIR}/LICENSE ${dpkg_database}
            ${generator_sources}
    COMMENT "Listing the third-party code linked into ${target}"
    VERBATIM COMMAND_EXPAND_LISTS)
  add_custom_target(${target}_notices ALL DEPENDS ${XYZ_NOTICES} ${XYZ_COMPONENTS})
endfunction()
