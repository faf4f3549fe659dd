# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# The release build, made again under a translated locale in which the
# linker and the other tools write French, gives the same notices, Debian
# copyright file, component list and SBOMs, byte for byte, as the build
# under test: the tools whose output the build reads speak C whatever the
# builder's locale. The locale is made here, with localedef, so that the
# check needs no locale installed; it fails, rather than passes on nothing,
# where the linker does not speak French in it.
# Usage: cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DPRESET=... -DLINKER=... -DWORK=...
#              -DCOMPARE=<file in the build>;... -DSETTINGS=<-Dvar=value>;...
#              -P check_translated_locale.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/locales)
execute_process(COMMAND localedef -i fr_FR -f UTF-8 ${WORK}/locales/fr_FR.UTF-8
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "localedef could not make fr_FR.UTF-8 (${result}): ${output}Its sources "
                      "are in Debian's package locales: apt-get install locales")
endif()
set(french ${CMAKE_COMMAND} -E env LOCPATH=${WORK}/locales LC_ALL=fr_FR.UTF-8 LANGUAGE=fr)

execute_process(COMMAND ${LINKER} --help OUTPUT_VARIABLE english COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${french} ${LINKER} --help OUTPUT_VARIABLE translated
                COMMAND_ERROR_IS_FATAL ANY)
if(translated STREQUAL english)
  message(FATAL_ERROR "${LINKER} writes English under fr_FR.UTF-8 too, so this check would show "
                      "nothing: its French messages are in Debian's binutils-common")
endif()

set(build ${WORK}/build)
foreach(step IN ITEMS configure build package)
  set(folder ${build})
  if(step STREQUAL "configure")
    set(folder ${WORK})
    set(command ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} --preset ${PRESET} ${SETTINGS})
  elseif(step STREQUAL "build")
    set(command ${CMAKE_COMMAND} --build ${build} --target xyz_notices)
  else()
    set(command ${CMAKE_CPACK_COMMAND} --config ${build}/CPackConfig.cmake)
  endif()
  execute_process(COMMAND ${french} ${command} WORKING_DIRECTORY ${folder} RESULT_VARIABLE result
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "under fr_FR.UTF-8, the ${step} step failed (${result}):\n${output}")
  endif()
endforeach()

foreach(name IN LISTS COMPARE)
  if(NOT EXISTS ${BUILD_DIR}/${name})
    fail("${name}: the build under test has none")
  elseif(NOT EXISTS ${build}/${name})
    fail("${name}: the build under fr_FR.UTF-8 made none")
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BUILD_DIR}/${name} ${build}/${name}
                    RESULT_VARIABLE differs)
    if(differs)
      file(SIZE ${BUILD_DIR}/${name} size)
      file(SIZE ${build}/${name} translated_size)
      fail("${name} differs under fr_FR.UTF-8: ${translated_size} bytes, not ${size} "
           "(diffoscope ${BUILD_DIR}/${name} ${build}/${name})")
    endif()
  endif()
endforeach()
report_failures("the release build under a translated locale"
                "${COMPARE} are the same bytes under fr_FR.UTF-8 as in the build under test")
