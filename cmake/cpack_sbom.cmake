# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Run by cpack after it has written a package: tools/notices_sbom writes
# <package>.cdx.json beside it, a CycloneDX 1.6 SBOM of the package, the
# program in it and what the program's link used. Its time stamp is the
# packages' (SOURCE_DATE_EPOCH). Beside it, <package>.vex.cdx.json, the
# VEX on the CVEs of the code that the program carries. The Debian package,
# where there is one, gets both too.
include(${CMAKE_CURRENT_LIST_DIR}/c_locale.cmake)
set(packages ${CPACK_PACKAGE_FILES})
if(CPACK_XYZ_DEBIAN_PACKAGE)
  list(APPEND packages ${CPACK_PACKAGE_DIRECTORY}/${CPACK_XYZ_DEBIAN_PACKAGE})
endif()
list(TRANSFORM packages PREPEND --package=)
execute_process(
  COMMAND ${CPACK_XYZ_NOTICES_SBOM} sbom --release ${CPACK_XYZ_RELEASE_FACTS}
          --components ${CPACK_XYZ_COMPONENTS} --into ${CPACK_PACKAGE_DIRECTORY}
          ${packages}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "writing the SBOM failed: ${result}")
endif()
