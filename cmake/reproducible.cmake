# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Builds of one commit give the same bytes wherever and whenever they run:
# no build directory, clock, time zone or umask reaches what ships.

# The time stamp of everything built: SOURCE_DATE_EPOCH if it is set, else
# the time of the last commit, which a source archive carries in
# commit_time.txt and a clone in git.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/commit_time.txt archived_commit_time REGEX "^[0-9]+$")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(XYZ_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
elseif(archived_commit_time)
  set(XYZ_SOURCE_DATE_EPOCH "${archived_commit_time}")
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE XYZ_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_result ERROR_VARIABLE git_error)
    if(NOT git_result EQUAL 0)
      set(XYZ_SOURCE_DATE_EPOCH "")
      # A checkout that git will not read (one of another user: "dubious
      # ownership") would give a release the time of its build.
      if(XYZ_RELEASE_EXTRAS AND EXISTS ${CMAKE_SOURCE_DIR}/.git)
        string(STRIP "${git_error}" git_error)
        message(FATAL_ERROR "git cannot read the time of this checkout's last commit, which dates what "
                            "the release ships: ${git_error}\nFor a checkout of another user, run "
                            "`git config --global --add safe.directory ${CMAKE_SOURCE_DIR}`, or set "
                            "SOURCE_DATE_EPOCH.")
      endif()
    endif()
    # A new commit changes the time stamp of a release: configure a release
    # build again then. Other builds keep the time of their configure, and
    # are not configured again on every commit.
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(XYZ_RELEASE_EXTRAS AND EXISTS "${git_dir}/logs/HEAD")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${git_dir}/logs/HEAD")
    endif()
  endif()
endif()
# Without either, cpack warns that the packages carry the time they are
# made (cpack_reproducible.cmake.in); builds that make none say nothing.
if(NOT XYZ_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  set(XYZ_SOURCE_DATE_EPOCH "")
endif()

# Paths in what is built (the names of source files among the symbols and in
# debug information) relative to the source and build directories. Debug
# builds keep full paths, for the debugger.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-ffile-prefix-map=/a=/b XYZ_CXX_HAS_FILE_PREFIX_MAP)

function(xyz_reproducible target)
  if(XYZ_CXX_HAS_FILE_PREFIX_MAP)
    foreach(dir IN ITEMS ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
      target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-ffile-prefix-map=${dir}/=>)
    endforeach()
  endif()
  # The PE linker stamps a program with the time it runs unless
  # SOURCE_DATE_EPOCH says otherwise. (CXX_LINKER_LAUNCHER needs CMake
  # 3.21; an older one links with the time of the link.)
  get_target_property(type ${target} TYPE)
  if(WIN32 AND XYZ_SOURCE_DATE_EPOCH AND type STREQUAL "EXECUTABLE")
    set_property(TARGET ${target} APPEND PROPERTY CXX_LINKER_LAUNCHER
                 ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${XYZ_SOURCE_DATE_EPOCH})
  endif()
endfunction()
