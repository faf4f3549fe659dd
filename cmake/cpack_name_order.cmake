# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Run by cpack after it has written a package, before the scripts that read
# it: tools/archive_order writes it again with its members in name order,
# as GNU tar's --sort=name gives them. cpack takes them in the order the
# filesystem lists them, so that the same files on another filesystem
# would give other bytes. Times, owners and modes stay as cpack wrote them.
include(${CMAKE_CURRENT_LIST_DIR}/c_locale.cmake)
execute_process(COMMAND ${CPACK_XYZ_PYTHON_TOOL} archive_order ${CPACK_PACKAGE_FILES}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "putting the package's members in name order failed: ${result}")
endif()
