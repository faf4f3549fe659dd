# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# What ships: the install layout, and the packages with their checksums
# and, with the release extras, their notices and SBOMs. It installs the
# xyz target and changes nothing of it: include it after the target.

if(WIN32)
  # One flat folder, with text files that Notepad opens: the program, a
  # short guide for its user and the licence.
  configure_file(packaging/README.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS xyz RUNTIME DESTINATION .)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt ${XYZ_NOTICES}
          DESTINATION .)

  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_GENERATOR ZIP)
  set(package_extension .zip)
  set(CPACK_XYZ_PROGRAM xyz.exe)
else()
  include(GNUInstallDirs)
  install(TARGETS xyz RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES README.md LICENSE ${XYZ_NOTICES} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The manual page says what this build's program carries: a release's
  # notices ship beside it; any other build uses the runtime libraries of
  # the system it was built for.
  if(XYZ_RELEASE_EXTRAS)
    string(CONCAT XYZ_MAN_RUNTIME_LIBRARIES
           "The program carries code of the GNU C Library and of GCC's runtime\n"
           "libraries; THIRD-PARTY-NOTICES in the same folder names them, their\n"
           "licences and how to get their source.")
  else()
    string(CONCAT XYZ_MAN_RUNTIME_LIBRARIES
           "The program uses the C and C++ runtime libraries of the system it\n"
           "was built for, each under its own licence.")
  endif()
  configure_file(packaging/xyz.1.in xyz.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/xyz.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  string(TOLOWER ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR} CPACK_SYSTEM_NAME)
  set(CPACK_GENERATOR TGZ)
  set(package_extension .tar.gz)
  set(CPACK_XYZ_PROGRAM ${CMAKE_INSTALL_BINDIR}/xyz)
endif()

# A release platform's packages are named as its row is.
if(XYZ_PLATFORM)
  set(CPACK_SYSTEM_NAME ${XYZ_PLATFORM})
endif()

# xyz-<version>-<system>.zip or .tar.gz, the install tree under one folder
# of the same name, and <package>.sha256 beside it for sha256sum -c.
set(XYZ_PACKAGE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_PACKAGE_FILE_NAME ${XYZ_PACKAGE_NAME})
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_CHECKSUM SHA256)
configure_file(cmake/cpack_reproducible.cmake.in cpack_reproducible.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_reproducible.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_directory_permissions.cmake)
# xyz.exe signed with Authenticode before it is packed, so that the ZIP, its
# checksum and its SBOM describe the signed program.
if(WIN32 AND XYZ_RELEASE_EXTRAS AND XYZ_AUTHENTICODE_KEY)
  if(NOT XYZ_AUTHENTICODE_CERT)
    message(FATAL_ERROR "XYZ_AUTHENTICODE_KEY needs XYZ_AUTHENTICODE_CERT, the key's certificate chain")
  endif()
  find_program(XYZ_OSSLSIGNCODE osslsigncode REQUIRED)
  find_program(XYZ_OPENSSL openssl REQUIRED)
  foreach(setting IN ITEMS KEY CERT TIMESTAMP_URL)
    set(CPACK_XYZ_AUTHENTICODE_${setting} ${XYZ_AUTHENTICODE_${setting}})
  endforeach()
  set(CPACK_XYZ_OSSLSIGNCODE ${XYZ_OSSLSIGNCODE})
  set(CPACK_XYZ_OPENSSL ${XYZ_OPENSSL})
  set(CPACK_XYZ_SIGNATURE ${PROJECT_BINARY_DIR}/${XYZ_PACKAGE_NAME}.exe.p7s)
  set(CPACK_XYZ_UNSIGNED ${PROJECT_BINARY_DIR}/${XYZ_PACKAGE_NAME}.unsigned.exe)
  list(APPEND CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_authenticode.cmake)
endif()
# <package>.cdx.json beside the package, of the components that the link used.
set(CPACK_PACKAGE_VENDOR "the xyz authors")
if(XYZ_RELEASE_EXTRAS)
  # The release as the notices and the SBOM describe it, in one file that
  # both read: a field of theirs is added here and in the generator.
  if(WIN32)
    set(platform "Windows (xyz.exe)")
    set(newline CRLF)
    set(licence_file LICENSE.txt)
    set(relink_preset "") # Windows' system DLLs call for no relinking
  else()
    set(platform "Linux on ${CMAKE_SYSTEM_PROCESSOR} (bin/xyz)")
    set(newline LF)
    set(licence_file LICENSE)
    set(relink_preset ${XYZ_PRESET})
    if(NOT relink_preset)
      set(relink_preset release)
    endif()
  endif()
  # The C library's start files, which whoever relinks supplies with it.
  set(start_files "")
  if(XYZ_PLATFORM)
    xyz_platform_field(start_files ${XYZ_PLATFORM} start_files c_library)
    list(JOIN start_files ", " start_files)
  endif()
  set(facts "{}")
  foreach(field_and_value IN ITEMS
          "version=${PROJECT_VERSION}" "date=${XYZ_RELEASE_DATE}" "vendor=${CPACK_PACKAGE_VENDOR}"
          "description=${PROJECT_DESCRIPTION}" "contact=${XYZ_SBOM_CONTACT}"
          "platform=${platform}" "program=${CPACK_XYZ_PROGRAM}" "licence_file=${licence_file}"
          "newline=${newline}" "relink_preset=${relink_preset}"
          "build_system=${XYZ_BUILD_SYSTEM}" "linker=${XYZ_LINKER}" "objdump=${CMAKE_OBJDUMP}"
          "compiler=${CMAKE_CXX_COMPILER}" "architecture=${CMAKE_SYSTEM_PROCESSOR}"
          "base_url=${XYZ_RELEASE_BASE_URL}" "start_files=${start_files}" "python=${Python3_EXECUTABLE}")
    string(REGEX MATCH "^([a-z_]+)=(.*)$" ignored "${field_and_value}")
    string(REPLACE "\\" "\\\\" value "${CMAKE_MATCH_2}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(JSON facts SET "${facts}" ${CMAKE_MATCH_1} "\"${value}\"")
  endforeach()
  file(GENERATE OUTPUT ${XYZ_RELEASE_FACTS} CONTENT "${facts}\n")

  set(CPACK_XYZ_PYTHON_TOOL ${XYZ_PYTHON_TOOL})
  set(CPACK_XYZ_NOTICES_SBOM ${XYZ_NOTICES_SBOM})
  set(CPACK_XYZ_RELEASE_FACTS ${XYZ_RELEASE_FACTS})
  set(CPACK_XYZ_COMPONENTS ${XYZ_COMPONENTS})
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_sbom.cmake)
  if(XYZ_DEBIAN_COPYRIGHT AND XYZ_DEBIAN_ARCHITECTURE)
    # A Linux program built against the locked Debian packages: its Debian
    # package too, made from the tarball, before the SBOMs of both.
    find_program(XYZ_DPKG_DEB dpkg-deb REQUIRED)
    set(CPACK_XYZ_SOURCE_DIR ${PROJECT_SOURCE_DIR})
    set(CPACK_XYZ_DEBIAN_COPYRIGHT ${XYZ_DEBIAN_COPYRIGHT})
    set(CPACK_XYZ_DEBIAN_ARCHITECTURE ${XYZ_DEBIAN_ARCHITECTURE})
    xyz_platform_field(CPACK_XYZ_LINTIAN_OVERRIDES ${XYZ_PLATFORM} lintian_overrides)
    set(CPACK_XYZ_DEBIAN_VERSION ${PROJECT_VERSION}-1)
    # The maintainer's address is the release's contact; a build without
    # an email address for it names the vendor at a placeholder.
    if(XYZ_SBOM_CONTACT MATCHES "^[^@/: ]+@[^@/: ]+$")
      set(CPACK_XYZ_DEBIAN_MAINTAINER "${CPACK_PACKAGE_VENDOR} <${XYZ_SBOM_CONTACT}>")
    else()
      set(CPACK_XYZ_DEBIAN_MAINTAINER "${CPACK_PACKAGE_VENDOR} <xyz@example.org>")
    endif()
    set(CPACK_XYZ_DEBIAN_PACKAGE
        ${PROJECT_NAME}_${CPACK_XYZ_DEBIAN_VERSION}_${XYZ_DEBIAN_ARCHITECTURE}.deb)
    set(XYZ_DEBIAN_PACKAGE ${PROJECT_BINARY_DIR}/${CPACK_XYZ_DEBIAN_PACKAGE})
    list(PREPEND CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_debian_package.cmake)
  endif()
  # Before anything reads the package: its members in name order.
  list(PREPEND CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_name_order.cmake)
endif()
include(CPack)

# The package, for the tests that read it.
set(XYZ_PACKAGE ${PROJECT_BINARY_DIR}/${XYZ_PACKAGE_NAME}${package_extension})
