# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# The version bump of a release, in one command:
#
#   cmake -DVERSION=<x.y.z> -DDATE=<yyyy-mm-dd> -P cmake/bump_version.cmake
#
# sets project()'s version and XYZ_RELEASE_DATE, makes CHANGELOG.md's
# [Unreleased] heading the release's, and moves every place of the prose
# that names the version (tools/written_facts.py), so that the docs check
# passes after it alone.
cmake_minimum_required(VERSION 3.18)
get_filename_component(source_dir ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
if(NOT VERSION OR NOT DATE)
  message(FATAL_ERROR "bump version: give -DVERSION=<x.y.z> -DDATE=<yyyy-mm-dd>")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${source_dir}/tools /usr/bin/python3 -B -m written_facts
                        bump --version ${VERSION} --date ${DATE} --root ${source_dir}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "bump version: nothing was bumped")
endif()
