# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Every option and cache variable of the project, in one place. The
# release presets set XYZ_PLATFORM, XYZ_HARDEN, XYZ_GC_SECTIONS and
# XYZ_RELEASE_EXTRAS; every preset sets XYZ_REQUIRE_TEST_DEPENDENCIES.
include(CMakeDependentOption)
include(CTest) # BUILD_TESTING

option(XYZ_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(XYZ_BENCHMARKS "Build the benchmark xyz_bench (needs Google Benchmark)" OFF)
option(XYZ_HARDEN "Build with the stack protector, fortified glibc calls, control-flow protection, full RELRO (Linux) and ASLR and DEP (Windows)" OFF)
option(XYZ_GC_SECTIONS "Link xyz without the code and data that nothing in it uses (--gc-sections)" OFF)
option(XYZ_SLOW_TESTS "Also run the tests that take a minute or more (CI runs them in its Debian 13 release build)" OFF)
option(XYZ_RELEASE_EXTRAS "Release builds: the link map, the third-party notices, the SBOM and the package tests (Debian or Ubuntu only)" OFF)
cmake_dependent_option(XYZ_REQUIRE_TEST_DEPENDENCIES "Fail the configure when GoogleTest is missing, instead of turning the tests off" OFF
                       "BUILD_TESTING" OFF)

# The release platform that this build makes, a row of
# packaging/platforms.json (cmake/platforms.cmake): by default the row of
# the target's system and processor, where there is one.
set(platform_default "")
if(NOT CMAKE_VERSION VERSION_LESS 3.19)
  xyz_platform_of(platform_default "${CMAKE_SYSTEM_NAME}" "${CMAKE_SYSTEM_PROCESSOR}")
endif()
set(XYZ_PLATFORM "${platform_default}" CACHE STRING
    "The release platform of this build, a row of packaging/platforms.json")
if(XYZ_PLATFORM)
  xyz_platform_field(platform_system ${XYZ_PLATFORM} system)
  xyz_platform_field(platform_processor ${XYZ_PLATFORM} processor)
  if(NOT "${platform_system}-${platform_processor}" STREQUAL "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
    message(FATAL_ERROR "XYZ_PLATFORM is ${XYZ_PLATFORM}, for ${platform_system} on "
                        "${platform_processor}, but this build's target is ${CMAKE_SYSTEM_NAME} on "
                        "${CMAKE_SYSTEM_PROCESSOR}")
  endif()
endif()
# How xyz is linked; a release build takes its platform's link mode.
set(link_default "")
if(XYZ_RELEASE_EXTRAS AND XYZ_PLATFORM)
  xyz_platform_field(platform_link ${XYZ_PLATFORM} link)
  if(platform_link MATCHES "^static(-pie)?$")
    set(link_default ${platform_link})
  endif()
endif()
set(XYZ_LINK "${link_default}" CACHE STRING
    "Linux: link xyz statically (static), or as a static position-independent executable (static-pie); either needs no C library on the system that runs it. Empty: the toolchain's default")
set_property(CACHE XYZ_LINK PROPERTY STRINGS "" static static-pie)

# Where GoogleTest comes from: an installed one, or these sources, which
# the cross builds need (nothing is installed for their target).
if(CMAKE_CROSSCOMPILING AND EXISTS /usr/src/googletest/CMakeLists.txt)
  set(googletest_sources_default /usr/src/googletest)
else()
  set(googletest_sources_default "")
endif()
set(XYZ_GOOGLETEST_SOURCE_DIR "${googletest_sources_default}" CACHE PATH
    "Build GoogleTest from these sources (Debian: /usr/src/googletest) instead of using an installed one")

# The release extras' settings.
set(XYZ_LIBC_DIR "" CACHE PATH
    "With the release extras: a folder holding a C library (libc.a and its start files) to link xyz with instead of the system's")
set(XYZ_SBOM_CONTACT "" CACHE STRING
    "With the release extras: the SBOMs' creator contact, an email address or a URL; set it for a release")
set(XYZ_RELEASE_BASE_URL "" CACHE STRING
    "With the release extras: the URL of the folder that the release's files are published in, which the SBOMs' distribution references start with; empty, they are relative to the SBOM's own folder")
set(XYZ_PRESET "" CACHE STRING
    "With the release extras: the configure preset of this build folder, which the notices name in how to relink xyz")
# The Windows program's Authenticode signature: paths to the key and the
# chain, never the key itself, and no passphrase (the key file is PEM).
set(XYZ_AUTHENTICODE_KEY "" CACHE FILEPATH
    "With the release extras on Windows: the private key (PEM) that signs xyz.exe with Authenticode, with XYZ_AUTHENTICODE_CERT; unset, xyz.exe ships unsigned")
set(XYZ_AUTHENTICODE_CERT "" CACHE FILEPATH
    "With XYZ_AUTHENTICODE_KEY: the key's certificate chain (PEM), the signer's certificate first")
set(XYZ_AUTHENTICODE_TIMESTAMP_URL "" CACHE STRING
    "With XYZ_AUTHENTICODE_KEY: an RFC 3161 time-stamp server that counter-signs the signature; unset, the signature has no time stamp, and Windows takes it for valid only while the certificate is")

# The Linux release programs are built against Debian packages pinned in
# packaging/debian-lock.toml, fetched, verified and unpacked into the build
# folder's sysroot/, not against what the build machine has installed.
cmake_dependent_option(XYZ_DEBIAN_SYSROOT "With the release extras on Linux: build xyz against the Debian packages of packaging/debian-lock.toml" ON
                       "XYZ_RELEASE_EXTRAS;NOT WIN32" OFF)
# The environment's XYZ_DOWNLOAD_DIR and XYZ_DEBIAN_MIRROR give the defaults
# at a build folder's first configure; after that, the cache holds them.
if(DEFINED ENV{XYZ_DOWNLOAD_DIR})
  set(download_dir_default "$ENV{XYZ_DOWNLOAD_DIR}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(download_dir_default "$ENV{XDG_CACHE_HOME}/xyz/debian")
else()
  set(download_dir_default "$ENV{HOME}/.cache/xyz/debian")
endif()
set(XYZ_DOWNLOAD_DIR "${download_dir_default}" CACHE PATH
    "With XYZ_DEBIAN_SYSROOT: where the fetched Debian files are kept, and checked again on every use")
set(mirror_default "http://deb.debian.org")
if(DEFINED ENV{XYZ_DEBIAN_MIRROR})
  set(mirror_default "$ENV{XYZ_DEBIAN_MIRROR}")
endif()
set(XYZ_DEBIAN_ARCHIVES_OF_RECORD "$ENV{XYZ_DEBIAN_ARCHIVES_OF_RECORD}" CACHE STRING
    "With XYZ_DEBIAN_SYSROOT: archives of record (a list of URLs, such as a snapshot archive's, under which the lock's archive paths lie, or with {path} for them), tried for a locked file that the mirror no longer serves")
set(XYZ_DEBIAN_MIRROR "${mirror_default}" CACHE STRING
    "With XYZ_DEBIAN_SYSROOT: the host of the Debian archive, under which debian/ and debian-security/ lie")
