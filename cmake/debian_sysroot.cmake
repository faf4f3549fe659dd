# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# The sysroot of a Linux release build (XYZ_DEBIAN_SYSROOT): the Debian
# packages of packaging/debian-lock.toml, fetched and verified by
# tools/debian_sysroot as the configure's first step, and unpacked into
# sysroot/ of the build folder. The program's compiles and link read
# headers and libraries from there alone; the compiler and binutils are the
# machine's.

if(XYZ_DEBIAN_SYSROOT)
  set(XYZ_SYSROOT ${PROJECT_BINARY_DIR}/sysroot)
  if(NOT XYZ_PLATFORM)
    message(FATAL_ERROR "XYZ_DEBIAN_SYSROOT: no row of packaging/platforms.json is for "
                        "${CMAKE_SYSTEM_NAME} on ${CMAKE_SYSTEM_PROCESSOR}: add one, or set "
                        "XYZ_PLATFORM")
  endif()
  xyz_platform_field(XYZ_DEBIAN_ARCHITECTURE ${XYZ_PLATFORM} debian_architecture)
  xyz_platform_field(triplet ${XYZ_PLATFORM} triplet)
  set(lock ${PROJECT_SOURCE_DIR}/packaging/debian-lock.toml)
  # Each locked file is taken by the lock alone: from the download folder,
  # else the mirror, else each archive of record.
  string(REPLACE " " ";" records "${XYZ_DEBIAN_ARCHIVES_OF_RECORD}")
  list(TRANSFORM records PREPEND --record=)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lock})
  # The tool is configure's own child, with no wrapper between them, so
  # that it ends when a killed configure does.
  set(pythonpath "$ENV{PYTHONPATH}")
  set(ENV{PYTHONPATH} ${PROJECT_SOURCE_DIR}/tools)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} -B -m debian_sysroot --lock ${lock} --mirror ${XYZ_DEBIAN_MIRROR}
            ${records} --downloads ${XYZ_DOWNLOAD_DIR} fetch --architecture ${XYZ_DEBIAN_ARCHITECTURE}
            --sysroot ${XYZ_SYSROOT}
    RESULT_VARIABLE fetch_result ERROR_VARIABLE fetch_error)
  if(NOT fetch_result EQUAL 0)
    message(FATAL_ERROR "The locked Debian packages could not be fetched and checked, so nothing "
                        "is built:\n"
                        "${fetch_error}")
  endif()
  # The C library's complete source, which ships beside the programs: a
  # release without it is refused here.
  set(XYZ_C_LIBRARY_SOURCE ${PROJECT_BINARY_DIR}/c-library-source)
  file(REMOVE_RECURSE ${XYZ_C_LIBRARY_SOURCE})
  execute_process(
    COMMAND ${Python3_EXECUTABLE} -B -m debian_sysroot --lock ${lock} --mirror ${XYZ_DEBIAN_MIRROR}
            ${records} --downloads ${XYZ_DOWNLOAD_DIR} sources --into ${XYZ_C_LIBRARY_SOURCE}
    RESULT_VARIABLE sources_result OUTPUT_QUIET ERROR_VARIABLE sources_error)
  set(ENV{PYTHONPATH} "${pythonpath}")
  if(NOT sources_result EQUAL 0)
    message(FATAL_ERROR "The C library's source, which ships with the release, could not be "
                        "fetched and checked, so nothing is built:\n${sources_error}")
  endif()
  # GCC's version, as the packages lay their files out.
  string(REGEX MATCH "^[0-9]+" gcc "${CMAKE_CXX_COMPILER_VERSION}")
  if(NOT gcc OR NOT EXISTS ${XYZ_SYSROOT}/usr/include/c++/${gcc})
    message(FATAL_ERROR "XYZ_DEBIAN_SYSROOT: the lock has no libstdc++ for GCC ${gcc}, which "
                        "this build compiles with")
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                  OUTPUT_VARIABLE compiler_include OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  # In the order that libstdc++'s #include_next needs: the C++ library,
  # the compiler's own headers, then the C library's.
  set(XYZ_SYSROOT_INCLUDES
      ${XYZ_SYSROOT}/usr/include/c++/${gcc} ${XYZ_SYSROOT}/usr/include/${triplet}/c++/${gcc}
      ${XYZ_SYSROOT}/usr/include/c++/${gcc}/backward ${XYZ_SYSROOT}/usr/lib/gcc/${triplet}/${gcc}/include
      ${compiler_include} ${XYZ_SYSROOT}/usr/include/${triplet} ${XYZ_SYSROOT}/usr/include)
  set(XYZ_SYSROOT_LIBRARIES ${XYZ_SYSROOT}/usr/lib/gcc/${triplet}/${gcc} ${XYZ_SYSROOT}/usr/lib/${triplet})
  # How the program links, for the checks of what the linker can do.
  set(XYZ_SYSROOT_LINK_OPTIONS --sysroot=${XYZ_SYSROOT})
  foreach(dir IN LISTS XYZ_SYSROOT_LIBRARIES)
    list(APPEND XYZ_SYSROOT_LINK_OPTIONS -B${dir})
  endforeach()
  set(XYZ_SYSROOT_LINK_NOTE " against the locked packages in ${XYZ_SYSROOT}")
endif()

# Compiles `target` against the sysroot, and links it with the sysroot's
# start files and libraries first (-B), where XYZ_DEBIAN_SYSROOT is on.
function(xyz_debian_sysroot target)
  if(NOT XYZ_DEBIAN_SYSROOT)
    return()
  endif()
  target_compile_options(${target} PRIVATE --sysroot=${XYZ_SYSROOT} -nostdinc)
  foreach(dir IN LISTS XYZ_SYSROOT_INCLUDES)
    target_compile_options(${target} PRIVATE "SHELL:-isystem \"${dir}\"")
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    # Other packages in the lock link the program again.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${XYZ_SYSROOT}/debian-packages.json)
    target_link_options(${target} PRIVATE ${XYZ_SYSROOT_LINK_OPTIONS})
  endif()
endfunction()
