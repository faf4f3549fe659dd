# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# The release set, made in one step from the source folder (what it holds,
# and each setting, are in docs/releasing.md, "Make the release set"):
#
#   cmake -DCONTACT=releases@example.org -DTAG=v1.6.0 -DUNSIGNED=ON -DAPT_URL=... \
#         -P cmake/release_set.cmake
#
# Each release preset is configured, built, packaged and tested; what
# ships is gathered into build/release-set/ with the build records, the
# apt repository and SHA256SUMS; then the checks of what ships
# (tests/release) run over that folder. The set is made unsigned, for
# cmake/sign_set.cmake to sign on another machine; or, with the keys
# (SIGNING_KEY, AUTHENTICODE_KEY, AUTHENTICODE_CERT), made unsigned in
# build/unsigned-set/ and signed here the same way; or, with SIGNATURES,
# a published signed set, made unsigned and given that set's signatures.
# A tagged release is refused, with the reason, before anything is
# configured. A script rather than a workflow preset, because the set
# spans several configure presets and a workflow has one.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/c_locale.cmake)
get_filename_component(source_dir ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(set_dir ${source_dir}/build/release-set)
# Each release platform's preset, as packaging/platforms.json gives them.
include(${CMAKE_CURRENT_LIST_DIR}/platforms.cmake)
xyz_platform_names(platforms)
set(presets "")
foreach(platform IN LISTS platforms)
  xyz_platform_field(preset ${platform} preset)
  list(APPEND presets ${preset})
endforeach()
list(REMOVE_DUPLICATES presets)
# The lead build, which the set's Python and source archive come from: the
# Linux platform's whose programs this machine runs.
cmake_host_system_information(RESULT host_processor QUERY OS_PLATFORM)
set(lead "")
foreach(platform IN LISTS platforms)
  xyz_platform_field(layout ${platform} layout)
  xyz_platform_field(processor ${platform} processor)
  if(layout STREQUAL "linux" AND processor STREQUAL host_processor)
    xyz_platform_field(lead ${platform} preset)
  endif()
endforeach()
if(NOT lead)
  message(FATAL_ERROR "release set: no Linux platform of packaging/platforms.json is for this "
                      "machine's ${host_processor}")
endif()
# The version, as project() sets it, before anything is configured.
file(STRINGS ${source_dir}/CMakeLists.txt version REGEX "^project\\(xyz VERSION [0-9.]+ ")
string(REGEX REPLACE "^project\\(xyz VERSION ([0-9.]+) .*" "\\1" version "${version}")

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${source_dir} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "release set: `${command}` failed: ${result}")
  endif()
endfunction()

# BSI's TR-03183-2 asks that the SBOMs reach their creator.
if(NOT CONTACT)
  message(FATAL_ERROR "release set: give the SBOMs' creator contact, an email address or a URL, "
                      "as -DCONTACT=...")
endif()

# A release is signed (SHA256SUMS.asc, the apt repository's InRelease and
# Release.gpg): with TAG, by SIGNING_KEY, a key of the repository's key
# file that may sign now, whose secret key is in the gpg home that
# GNUPGHOME names, checked before anything is built; or on another machine
# (UNSIGNED); or by the signatures of SIGNATURES. RELEASE_KEYS, another key
# file, is for the tests of the signing alone.
if(NOT RELEASE_KEYS)
  set(RELEASE_KEYS ${source_dir}/packaging/KEYS)
endif()
set(release_keys ${CMAKE_COMMAND} -E env PYTHONPATH=${source_dir}/tools /usr/bin/python3 -B -m release_keys
    --keys ${RELEASE_KEYS})
if(DEFINED TAG AND NOT (SIGNING_KEY OR SIGNATURES OR UNSIGNED))
  message(FATAL_ERROR "release set: a release is signed: give -DSIGNING_KEY=<fingerprint> of a key of "
                      "packaging/KEYS, with its secret key in the gpg home that GNUPGHOME names; or "
                      "-DUNSIGNED=ON, to sign the set on another machine with cmake/sign_set.cmake; or "
                      "-DSIGNATURES=<a signed set> to take its signatures")
endif()
if(SIGNATURES AND (SIGNING_KEY OR AUTHENTICODE_KEY OR UNSIGNED))
  message(FATAL_ERROR "release set: SIGNATURES gives the signatures of a signed set: no key, and not UNSIGNED")
endif()
# And its Windows program (Authenticode): with the release key, by
# AUTHENTICODE_KEY, whose chain AUTHENTICODE_CERT is; both PEM files, which
# stay where they are.
if(SIGNING_KEY AND NOT (AUTHENTICODE_KEY AND AUTHENTICODE_CERT))
  message(FATAL_ERROR "release set: a release's Windows program is signed: give -DAUTHENTICODE_KEY=<key.pem> "
                      "and -DAUTHENTICODE_CERT=<chain.pem>")
endif()
if(AUTHENTICODE_KEY AND NOT SIGNING_KEY)
  message(FATAL_ERROR "release set: AUTHENTICODE_KEY signs with SIGNING_KEY: a set is signed whole")
endif()
set(signed FALSE)
if(SIGNING_KEY OR SIGNATURES)
  set(signed TRUE)
endif()
# A release tests each build; CI's second and third sets, which it compares
# with a first one made with the tests, may leave them out (BUILD_TESTS=OFF),
# and then build only what ships: the program and its notices and SBOMs.
if(NOT DEFINED BUILD_TESTS)
  set(BUILD_TESTS ON)
endif()
if(DEFINED TAG AND NOT BUILD_TESTS)
  message(FATAL_ERROR "release set: a release tests each build: BUILD_TESTS=OFF is for comparison sets only")
endif()
# And its apt repository is published at APT_URL, which its xyz.sources
# names; so is any signed set's, whose checks ask for it.
if((DEFINED TAG OR signed) AND NOT APT_URL)
  message(FATAL_ERROR "release set: a release's apt repository is published: give -DAPT_URL=<its URL>, "
                      "which xyz.sources names")
endif()
if(APT_URL AND NOT APT_URL MATCHES "^https?://[^ ]+$")
  message(FATAL_ERROR "release set: APT_URL=${APT_URL} is not an http or https URL")
endif()
if(DEFINED TAG AND NOT TAG STREQUAL "v${version}")
  message(FATAL_ERROR "release set: the tag is ${TAG}, but this is version ${version}, "
                      "whose tag is v${version}")
endif()
if(DEFINED TAG AND NOT EXISTS ${source_dir}/.git)
  message(FATAL_ERROR "release set: ${source_dir} is not a git checkout, so it cannot make "
                      "the source archive that a release ships")
endif()
# A release is made from its tag's commit.
if(DEFINED TAG)
  execute_process(COMMAND git rev-parse -q --verify "refs/tags/${TAG}^{commit}" WORKING_DIRECTORY ${source_dir}
                  OUTPUT_VARIABLE tagged OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE no_tag)
  execute_process(COMMAND git rev-parse HEAD WORKING_DIRECTORY ${source_dir}
                  OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT no_tag EQUAL 0)
    message(FATAL_ERROR "release set: this checkout has no tag ${TAG}: tag the release's commit first")
  elseif(NOT tagged STREQUAL head)
    message(FATAL_ERROR "release set: ${TAG} is the commit ${tagged}, but this checkout is at ${head}")
  endif()
endif()
if(DEFINED TAG AND NOT RELEASE_KEYS STREQUAL "${source_dir}/packaging/KEYS")
  message(FATAL_ERROR "release set: a release is checked against the repository's key file, "
                      "packaging/KEYS, not RELEASE_KEYS=${RELEASE_KEYS}")
endif()
if(SIGNING_KEY)
  run(${release_keys} check --key ${SIGNING_KEY})
  foreach(file IN ITEMS ${AUTHENTICODE_KEY} ${AUTHENTICODE_CERT})
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "release set: ${file}: no such file")
    endif()
  endforeach()
endif()
if(SIGNATURES AND NOT EXISTS ${SIGNATURES}/SHA256SUMS.asc)
  message(FATAL_ERROR "release set: ${SIGNATURES} is no signed set: it has no SHA256SUMS.asc")
endif()
# A signed set is made unsigned first, and signed from there.
if(signed)
  set(set_dir ${source_dir}/build/unsigned-set)
endif()

# With RECORD, the build record of the set to make again: say first which
# of this machine's packages differ from it.
if(DEFINED RECORD)
  # Debian's Python, with python3-debian, whatever python3 comes first on PATH.
  run(${CMAKE_COMMAND} -E env PYTHONPATH=${source_dir}/tools /usr/bin/python3 -B
      -m build_record compare ${RECORD} "--setting=XYZ_SBOM_CONTACT=${CONTACT}"
      "--setting=XYZ_RELEASE_BASE_URL=${BASE_URL}")
endif()

# Without the tests, their setup is left out too: Wine's prefix, above all.
set(test_setting "")
if(NOT BUILD_TESTS)
  set(test_setting -DBUILD_TESTING=OFF)
endif()
foreach(preset IN LISTS presets)
  # The builds sign nothing: the set is signed whole once it is made.
  run(${CMAKE_COMMAND} --preset ${preset} ${test_setting} "-DXYZ_SBOM_CONTACT=${CONTACT}"
      "-DXYZ_RELEASE_BASE_URL=${BASE_URL}" -DXYZ_AUTHENTICODE_KEY= -DXYZ_AUTHENTICODE_CERT=)
endforeach()
# The Python of the release builds, with Debian's modules.
file(READ ${source_dir}/build/${lead}/release.json facts)
string(JSON python GET "${facts}" python)
string(JSON built_version GET "${facts}" version)
if(NOT built_version STREQUAL version)
  message(FATAL_ERROR "release set: the build says version ${built_version}, CMakeLists.txt ${version}")
endif()

set(shipped_targets "")
if(NOT BUILD_TESTS)
  set(shipped_targets --target xyz xyz_notices)
endif()
foreach(preset IN LISTS presets)
  run(${CMAKE_COMMAND} --build --preset ${preset} ${shipped_targets})
  run(${CMAKE_CPACK_COMMAND} --preset ${preset})
  if(BUILD_TESTS)
    run(${CMAKE_CTEST_COMMAND} --preset ${preset})
  endif()
endforeach()


file(REMOVE_RECURSE ${set_dir})
file(MAKE_DIRECTORY ${set_dir})
foreach(preset IN LISTS presets)
  file(GLOB shipped ${source_dir}/build/${preset}/xyz-${version}-*.tar.gz
       ${source_dir}/build/${preset}/xyz-${version}-*.zip ${source_dir}/build/${preset}/xyz_${version}-1_*.deb)
  foreach(package IN LISTS shipped)
    string(REGEX REPLACE "\\.(tar\\.gz|zip|deb)$" "" top ${package})
    file(COPY ${package} ${package}.sha256 ${top}.cdx.json ${top}.vex.cdx.json DESTINATION ${set_dir})
  endforeach()
endforeach()

# The complete source of the C library that the Linux programs carry, as
# their notices and SBOMs name it.
set(c_library_source "")
foreach(preset IN LISTS presets)
  file(GLOB files ${source_dir}/build/${preset}/c-library-source/*)
  list(APPEND c_library_source ${files})
endforeach()
if(NOT c_library_source)
  message(FATAL_ERROR "release set: no source of the C library in any build's c-library-source")
endif()
file(COPY ${c_library_source} DESTINATION ${set_dir})

if(EXISTS ${source_dir}/.git)
  run(${CMAKE_COMMAND} --build --preset ${lead} --target source_archive)
  set(archive ${source_dir}/build/${lead}/xyz-${version}.tar.gz)
  file(COPY ${archive} ${archive}.sha256 DESTINATION ${set_dir})
else()
  message(NOTICE "release set: no source archive, since ${source_dir} is not a git checkout")
endif()

# The build record: the commit, the machine's packages that took part, the
# locked packages and the checksums of the set.
set(tree "")
if(EXISTS ${source_dir}/.git)
  execute_process(COMMAND git rev-parse HEAD WORKING_DIRECTORY ${source_dir}
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  # The commit's tree, which the checks find the source archive to be.
  execute_process(COMMAND git rev-parse HEAD^{tree} WORKING_DIRECTORY ${source_dir}
                  OUTPUT_VARIABLE tree OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(tree --tree ${tree})
else()
  file(STRINGS ${source_dir}/cmake/commit_time.txt commit REGEX "^commit [0-9a-f]+$")
  string(REPLACE "commit " "" commit "${commit}")
endif()
set(builds "")
foreach(preset IN LISTS presets)
  list(APPEND builds --build ${source_dir}/build/${preset})
endforeach()
run(${CMAKE_COMMAND} -E env PYTHONPATH=${source_dir}/tools ${python} -B -m build_record write
    --set ${set_dir} ${builds} --lock ${source_dir}/packaging/debian-lock.toml --commit ${commit}
    ${tree})

# The apt repository, apt/, of the set's Debian packages; with APT_URL,
# where it is published, its xyz.sources.
set(architectures "")
foreach(platform IN LISTS platforms)
  xyz_platform_field(architecture ${platform} debian_architecture)
  if(architecture)
    list(APPEND architectures ${architecture})
  endif()
endforeach()
list(JOIN architectures " " architectures)
set(repository_options "")
if(APT_URL)
  list(APPEND repository_options --url ${APT_URL})
endif()
run(${CMAKE_COMMAND} -E env PYTHONPATH=${source_dir}/tools ${python} -B -m apt_repository make
    --set ${set_dir} "--architectures=${architectures}" --keys ${RELEASE_KEYS} ${repository_options})

# The checksums of the whole set, by path, as sha256sum writes them.
file(GLOB_RECURSE files RELATIVE ${set_dir} ${set_dir}/*)
list(SORT files)
set(sums "")
foreach(name IN LISTS files)
  file(SHA256 ${set_dir}/${name} hash)
  string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE ${set_dir}/SHA256SUMS "${sums}")

# Signed here as on another machine: by the keys, or with the signatures
# of SIGNATURES, into build/release-set/.
set(chain "")
if(signed)
  set(SET ${set_dir})
  set(OUT ${source_dir}/build/release-set)
  file(REMOVE_RECURSE ${OUT})
  include(${CMAKE_CURRENT_LIST_DIR}/sign_set.cmake)
  xyz_sign_set()
  set(chain ${xyz_signed_chain})
  set(set_dir ${OUT})
endif()

# The checks of what ships, over the set as it will be published.
run(${python} -B -m pytest -q -rs ${source_dir}/tests/release --release-dir=${set_dir}
    --release-keys=${RELEASE_KEYS} ${chain})
file(READ ${set_dir}/SHA256SUMS sums)
message(NOTICE "release set: ${set_dir}\n${sums}")
if(NOT APT_URL)
  message(NOTICE "release set: the apt repository has no xyz.sources: no APT_URL was given")
endif()
if(SIGNING_KEY)
  message(NOTICE "release set: signed: xyz.exe with Authenticode by the certificate of ${AUTHENTICODE_CERT}, "
                 "SHA256SUMS and the apt repository by ${SIGNING_KEY}")
elseif(SIGNATURES)
  message(NOTICE "release set: signed with the signatures of ${SIGNATURES}, which fit its bytes")
else()
  message(NOTICE "release set: UNSIGNED: sign it with cmake/sign_set.cmake on the machine that holds the keys; "
                 "until then nothing in the set says who made it, xyz.exe has no Authenticode signature, "
                 "and apt refuses its repository")
endif()
