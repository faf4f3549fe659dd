# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# What a Windows program of ours carries beside its code: a version
# resource, an application manifest, and Windows Vista as its minimum.

# "Copyright (c) <year> <holder>", read from the licence so that it is said
# in one place.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE XYZ_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(WIN32)
  enable_language(RC)
endif()

function(xyz_windows_program target)
  if(NOT WIN32)
    return()
  endif()
  set(XYZ_FILE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/xyz.manifest.in ${PROJECT_BINARY_DIR}/xyz.manifest @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/version.rc.in ${PROJECT_BINARY_DIR}/version.rc @ONLY)
  set_property(SOURCE ${PROJECT_BINARY_DIR}/version.rc APPEND PROPERTY OBJECT_DEPENDS
                                                          ${PROJECT_BINARY_DIR}/xyz.manifest)
  target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/version.rc)
  # The oldest Windows that has every function the program imports: Vista
  # (6.0), for GetTickCount64, which winpthreads calls. An older Windows
  # refuses to start it rather than failing on a missing entry point; the
  # tests keep the imports to a list of Vista's functions.
  target_link_options(${target} PRIVATE LINKER:--major-os-version,6,--minor-os-version,0
                                        LINKER:--major-subsystem-version,6,--minor-subsystem-version,0)
endfunction()
