# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Run by cpack after it has written a package: tools/third_party writes
# <package>.cdx.json beside it, a CycloneDX 1.6 SBOM of the package, the
# program in it and what the program's link used. Its time stamp is the
# packages' (SOURCE_DATE_EPOCH).
execute_process(
  COMMAND ${CPACK_XYZ_PYTHON} -B ${CPACK_XYZ_SOURCE_DIR}/tools/third_party sbom
          --components ${CPACK_XYZ_COMPONENTS} --program ${CPACK_XYZ_PROGRAM}
          --version ${CPACK_PACKAGE_VERSION} "--vendor=${CPACK_PACKAGE_VENDOR}"
          "--description=${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" "--contact=${CPACK_XYZ_SBOM_CONTACT}"
          "--epoch=$ENV{SOURCE_DATE_EPOCH}" --objdump ${CPACK_XYZ_OBJDUMP}
          --into ${CPACK_PACKAGE_DIRECTORY} --package ${CPACK_PACKAGE_FILES}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "writing the SBOM failed: ${result}")
endif()
