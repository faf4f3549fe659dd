# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Run by cpack on its staging tree before it packs it. cpack makes the
# directories there under the umask of whoever runs it; the package's
# directories are rwxr-xr-x for everyone. CMake's own
# CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS is not enough: with it set,
# a build under umask 077 still packed drwx------ directories, so this
# script stays.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    file(CHMOD "${entry}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
