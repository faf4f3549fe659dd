# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Signs a finished, unsigned release set, on a machine of its own: no
# compiler, no sysroot and no network, only gpg, gpgv, sqv, osslsigncode,
# openssl and Debian's Python (what it checks and writes is in
# docs/releasing.md, "Sign a release"):
#
#   cmake -DSET=<unsigned set> -DOUT=<folder> -DSIGNING_KEY=<fingerprint> \
#         -DAUTHENTICODE_KEY=<key.pem> -DAUTHENTICODE_CERT=<chain.pem> -P cmake/sign_set.cmake
#
# with GNUPGHOME naming the gpg home that holds the release key's secret
# key. From a checkout of the set's commit, or from its source archive. The
# set (the checks of what ships, and its SHA256SUMS), its version and the
# keys are checked before anything is written; then the checks of what
# ships run over the signed set. With TAG, the set
# must be of that tag's commit. The release command signs a set this same
# way (include()d, with its own settings).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/c_locale.cmake)
get_filename_component(source_dir ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)

# The signed set of SET in OUT: by the keys, or with SIGNATURES, by the
# detached signatures of the signed set there, attached and checked.
function(xyz_sign_set)
  set(check "")
  if(ARGV0 STREQUAL "CHECK_ONLY")
    set(check --check-only)
  endif()
  file(STRINGS ${source_dir}/CMakeLists.txt version REGEX "^project\\(xyz VERSION [0-9.]+ ")
  string(REGEX REPLACE "^project\\(xyz VERSION ([0-9.]+) .*" "\\1" version "${version}")
  if(NOT RELEASE_KEYS)
    set(RELEASE_KEYS ${source_dir}/packaging/KEYS)
  endif()
  if(SIGNATURES)
    set(how attach --signatures ${SIGNATURES})
    set(chain "")
  else()
    foreach(setting IN ITEMS SIGNING_KEY AUTHENTICODE_KEY AUTHENTICODE_CERT)
      if(NOT ${setting})
        message(FATAL_ERROR "sign set: give -D${setting}=...: a signed set is signed by the release key "
                            "(SIGNING_KEY, in the gpg home that GNUPGHOME names) and its Windows program "
                            "by the Authenticode key and chain (AUTHENTICODE_KEY, AUTHENTICODE_CERT)")
      endif()
    endforeach()
    set(how sign --key ${SIGNING_KEY} --authenticode-key ${AUTHENTICODE_KEY}
        --authenticode-cert ${AUTHENTICODE_CERT})
    # An RFC 3161 server that countersigns xyz.exe's signature, where one
    # can be reached.
    if(AUTHENTICODE_TIMESTAMP_URL)
      list(APPEND how --timestamp-url ${AUTHENTICODE_TIMESTAMP_URL})
    endif()
    set(chain --authenticode-chain=${AUTHENTICODE_CERT})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${source_dir}/tools /usr/bin/python3 -B -m sign_set
                          --set ${SET} --out ${OUT} --version ${version} --keys ${RELEASE_KEYS} ${check} ${how}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "sign set: ${SET} was not signed; ${OUT} is left as it was")
  endif()
  set(xyz_signed_chain ${chain} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(setting IN ITEMS SET OUT)
    if(NOT ${setting})
      message(FATAL_ERROR "sign set: give -D${setting}=<folder>: SET the unsigned set, OUT where the signed "
                          "set is written")
    endif()
  endforeach()
  if(DEFINED TAG)
    if(RELEASE_KEYS AND NOT RELEASE_KEYS STREQUAL "${source_dir}/packaging/KEYS")
      message(FATAL_ERROR "sign set: a release is checked against the repository's key file, "
                          "packaging/KEYS, not RELEASE_KEYS=${RELEASE_KEYS}")
    endif()
    # The set's build records name the commit it was made from.
    file(GLOB records ${SET}/*.buildinfo)
    if(NOT records)
      message(FATAL_ERROR "sign set: ${SET} has no build record to name its commit")
    endif()
    list(GET records 0 record)
    file(STRINGS ${record} commit REGEX "^X-Source-Commit: ")
    string(REPLACE "X-Source-Commit: " "" commit "${commit}")
    execute_process(COMMAND git rev-parse -q --verify "refs/tags/${TAG}^{commit}" WORKING_DIRECTORY ${source_dir}
                    OUTPUT_VARIABLE tagged OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE no_tag)
    if(NOT no_tag EQUAL 0)
      message(FATAL_ERROR "sign set: this checkout has no tag ${TAG}")
    elseif(NOT tagged STREQUAL commit)
      message(FATAL_ERROR "sign set: ${TAG} is the commit ${tagged}, but ${SET} was made from ${commit}")
    endif()
  endif()
  if(NOT RELEASE_KEYS)
    set(RELEASE_KEYS ${source_dir}/packaging/KEYS)
  endif()
  # The checks of what ships, which need no build: over the unsigned set
  # before anything is signed, and over the signed one after.
  function(check_what_ships folder what)
    execute_process(COMMAND /usr/bin/python3 -B -m pytest -q -rs ${source_dir}/tests/release
                            --release-dir=${folder} --release-keys=${RELEASE_KEYS} ${ARGN}
                    WORKING_DIRECTORY ${source_dir} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "sign set: the checks of what ships fail on ${what} ${folder}")
    endif()
  endfunction()
  # The set, its version and the keys first; then what ships in it.
  xyz_sign_set(CHECK_ONLY)
  check_what_ships(${SET} "the unsigned set")
  xyz_sign_set()
  check_what_ships(${OUT} "the signed set" ${xyz_signed_chain})
  message(NOTICE "sign set: ${OUT} is the signed set of ${SET}")
endif()
