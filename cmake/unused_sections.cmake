# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# XYZ_GC_SECTIONS: each function and object of our own code in a section of
# its own, and the link drops the sections that nothing uses, of our code
# as of the static libraries.
include(CheckLinkerFlag)
if(XYZ_GC_SECTIONS)
  check_linker_flag(CXX LINKER:--gc-sections XYZ_LINKER_HAS_GC_SECTIONS)
  if(NOT XYZ_LINKER_HAS_GC_SECTIONS)
    message(FATAL_ERROR "XYZ_GC_SECTIONS: the linker does not take --gc-sections")
  endif()
endif()

function(xyz_drop_unused_sections target)
  if(XYZ_GC_SECTIONS)
    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE LINKER:--gc-sections)
    endif()
  endif()
endfunction()
