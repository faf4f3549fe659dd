# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Run by cpack after it has written the Linux tarball: the Debian package
# xyz_<version>-1_<architecture>.deb beside it, made with dpkg-deb from
# the tarball's own bytes, so that /usr/bin/xyz is the tarball's program:
#   /usr/bin/xyz, /usr/share/man/man1/xyz.1.gz (gzip -n), and in
#   /usr/share/doc/xyz/ the copyright file in Debian's format, which the
#   notices' generator wrote, with the Lesser GPL's offer of the C
#   library's source, changelog.Debian.gz and the upstream changelog.gz
#   (CHANGELOG.md); the package's
#   lintian overrides, each with its reason.
# Files are owned by root, with Debian's modes, and dated by
# SOURCE_DATE_EPOCH, which dpkg-deb clamps them to: two builds give the
# same bytes. No Depends: the program is static.
include(${CMAKE_CURRENT_LIST_DIR}/c_locale.cmake)
set(tarball_file ${CPACK_PACKAGE_FILES})
list(FILTER tarball_file INCLUDE REGEX "\\.tar\\.gz$")
set(work ${CPACK_TOPLEVEL_DIRECTORY}/debian)
set(root ${work}/root)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/tarball)
# In a child under a UTF-8 locale: CMake's own extraction, in the C locale
# of this script, extracts nothing into a folder whose path has a letter
# beyond ASCII, and says nothing.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${CMAKE_COMMAND} -E tar xf ${tarball_file}
                WORKING_DIRECTORY ${work}/tarball COMMAND_ERROR_IS_FATAL ANY)
set(tarball ${work}/tarball/${CPACK_PACKAGE_FILE_NAME})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "Debian package: `${command}` failed: ${result}")
  endif()
endfunction()

function(gzip from to)
  get_filename_component(folder ${to} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  # -n: no name or time in the header.
  execute_process(COMMAND gzip -9 -n -c ${from} OUTPUT_FILE ${to} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Debian package: gzip ${from} failed: ${result}")
  endif()
endfunction()

set(doc ${root}/usr/share/doc/xyz)
file(MAKE_DIRECTORY ${root}/DEBIAN ${root}/usr/bin ${doc} ${root}/usr/share/lintian/overrides)
file(COPY_FILE ${tarball}/bin/xyz ${root}/usr/bin/xyz)
gzip(${tarball}/share/man/man1/xyz.1 ${root}/usr/share/man/man1/xyz.1.gz)
# The upstream changelog, where Debian Policy (12.7) puts it.
gzip(${CPACK_XYZ_SOURCE_DIR}/CHANGELOG.md ${doc}/changelog.gz)
file(COPY_FILE ${CPACK_XYZ_DEBIAN_COPYRIGHT} ${doc}/copyright)
# The overrides that the platform's row names, each with the comment above
# it that gives its reason.
file(STRINGS ${CPACK_XYZ_SOURCE_DIR}/packaging/debian/lintian-overrides lines)
set(overrides "")
set(reason "")
set(found "")
foreach(line IN LISTS lines)
  if(line MATCHES "^#")
    string(APPEND reason "${line}\n")
  elseif(line MATCHES "^xyz: ([a-z0-9-]+) ")
    if(CMAKE_MATCH_1 IN_LIST CPACK_XYZ_LINTIAN_OVERRIDES)
      string(APPEND overrides "${reason}${line}\n")
      list(APPEND found ${CMAKE_MATCH_1})
    endif()
    set(reason "")
  else()
    message(FATAL_ERROR "packaging/debian/lintian-overrides: not a comment or an override: ${line}")
  endif()
endforeach()
foreach(tag IN LISTS CPACK_XYZ_LINTIAN_OVERRIDES)
  if(NOT tag IN_LIST found)
    message(FATAL_ERROR "the platform's row overrides ${tag}, which packaging/debian/lintian-overrides "
                        "does not give, with its reason: add it there")
  endif()
endforeach()
file(WRITE ${root}/usr/share/lintian/overrides/xyz "${overrides}")

# The changelog's date is the packages' time, in the format's RFC 5322 form.
set(XYZ_DEBIAN_VERSION ${CPACK_XYZ_DEBIAN_VERSION})
set(XYZ_DEBIAN_MAINTAINER ${CPACK_XYZ_DEBIAN_MAINTAINER})
set(XYZ_DEBIAN_ARCHITECTURE ${CPACK_XYZ_DEBIAN_ARCHITECTURE})
set(XYZ_VERSION ${CPACK_PACKAGE_VERSION})
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CPACK_XYZ_SOURCE_DIR}/packaging/debian/changelog.in ${work}/changelog @ONLY)
gzip(${work}/changelog ${doc}/changelog.Debian.gz)

# Debian's modes, whatever the umask; the md5sums that dpkg --verify reads;
# and the installed size as dpkg-gencontrol counts it: each file in KiB,
# rounded up, and each folder as 1, the package's root among them.
file(GLOB_RECURSE files RELATIVE ${root} ${root}/usr/*)
file(GLOB_RECURSE folders LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
list(REMOVE_ITEM folders ${files})
list(SORT files)
set(md5sums "")
set(installed_size 0)
foreach(path IN LISTS files)
  if(path STREQUAL "usr/bin/xyz")
    file(CHMOD ${root}/${path} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                           GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD ${root}/${path} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  file(MD5 ${root}/${path} md5)
  string(APPEND md5sums "${md5}  ${path}\n")
  file(SIZE ${root}/${path} size)
  math(EXPR installed_size "${installed_size} + (${size} + 1023) / 1024")
endforeach()
foreach(path IN LISTS folders ITEMS .)
  file(CHMOD ${root}/${path} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                   GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  if(NOT path MATCHES "^DEBIAN")
    math(EXPR installed_size "${installed_size} + 1")
  endif()
endforeach()
file(WRITE ${root}/DEBIAN/md5sums "${md5sums}")

# Built-Using: the source packages whose code the program carries, as the
# generator found them in the link.
file(READ ${CPACK_XYZ_COMPONENTS} components)
string(JSON built_using GET "${components}" built_using)
configure_file(${CPACK_XYZ_SOURCE_DIR}/packaging/debian/control.in ${root}/DEBIAN/control @ONLY)
foreach(control IN ITEMS control md5sums)
  file(CHMOD ${root}/DEBIAN/${control} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()

set(deb ${CPACK_PACKAGE_DIRECTORY}/${CPACK_XYZ_DEBIAN_PACKAGE})
run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH}
    dpkg-deb --root-owner-group -Zxz --threads-max=1 --build ${root} ${deb})
file(SHA256 ${deb} hash)
file(WRITE ${deb}.sha256 "${hash}  ${CPACK_XYZ_DEBIAN_PACKAGE}\n")
message(STATUS "Debian package: ${deb} generated.")
