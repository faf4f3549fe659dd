# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# The source archive of a release: xyz-<version>.tar.gz and its .sha256,
# made by `cmake --build --preset release --target source_archive` from the
# commit checked out, with git's own archive machinery. The same commit
# gives the same bytes (every entry has the commit's time; git compresses
# with gzip -n), and the archive builds without git: export-subst writes
# the commit time into cmake/commit_time.txt.
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  set(XYZ_SOURCE_ARCHIVE ${PROJECT_BINARY_DIR}/${PROJECT_NAME}-${PROJECT_VERSION}.tar.gz)
  add_custom_target(
    source_archive
    COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} archive --format=tar.gz
            --prefix=${PROJECT_NAME}-${PROJECT_VERSION}/ --output=${XYZ_SOURCE_ARCHIVE} HEAD
    COMMAND ${CMAKE_COMMAND} -E sha256sum ${PROJECT_NAME}-${PROJECT_VERSION}.tar.gz
            > ${XYZ_SOURCE_ARCHIVE}.sha256
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    BYPRODUCTS ${XYZ_SOURCE_ARCHIVE} ${XYZ_SOURCE_ARCHIVE}.sha256
    COMMENT "Writing ${PROJECT_NAME}-${PROJECT_VERSION}.tar.gz from the commit checked out")
endif()
