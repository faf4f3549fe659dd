# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Run by cpack after it has written a package: writes <package>.cdx.json
# beside it, a CycloneDX 1.6 SBOM of the package, the program in it and the
# third-party components linked into that program. Its time stamp is the
# packages' (SOURCE_DATE_EPOCH), and its serial number is derived from its
# content, so that two builds of one commit give the same bytes.

# A JSON string holding `value`.
function(json_string value output)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\t" "\\t" value "${value}")
  set(${output} "\"${value}\"" PARENT_SCOPE)
endfunction()

# A package URL for a Debian source package, or a folder in it; '+' and ':'
# in the version are percent-encoded.
function(debian_source_purl source version subpath output)
  string(REPLACE "+" "%2B" version "${version}")
  string(REPLACE ":" "%3A" version "${version}")
  set(purl "pkg:deb/debian/${source}@${version}?arch=source")
  if(subpath)
    string(APPEND purl "#${subpath}")
  endif()
  set(${output} "${purl}" PARENT_SCOPE)
endfunction()

include(${CPACK_XYZ_COMPONENTS})

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(package_name ${package} NAME)
  string(REGEX REPLACE "\\.(zip|tar\\.gz)$" "" top ${package_name})
  get_filename_component(package_dir ${package} DIRECTORY)
  file(SHA256 ${package} package_hash)

  # The program's hash, from the bytes in the package.
  set(unpacked ${package_dir}/_CPack_Packages/sbom)
  file(REMOVE_RECURSE ${unpacked})
  file(MAKE_DIRECTORY ${unpacked})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${package} WORKING_DIRECTORY ${unpacked}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${package}")
  endif()
  file(SHA256 ${unpacked}/${top}/${CPACK_XYZ_PROGRAM} program_hash)
  file(REMOVE_RECURSE ${unpacked})

  set(version ${CPACK_PACKAGE_VERSION})
  set(mit "[{\"license\": {\"id\": \"MIT\"}}]")
  set(package_ref "${package_name}")
  set(program_ref "${top}/${CPACK_XYZ_PROGRAM}")
  get_filename_component(program_name ${CPACK_XYZ_PROGRAM} NAME)
  json_string("${package_ref}" package_ref_json)
  json_string("${program_ref}" program_ref_json)
  string(TIMESTAMP timestamp "%Y-%m-%dT%H:%M:%SZ" UTC)

  set(bom "{}")
  string(JSON bom SET "${bom}" bomFormat "\"CycloneDX\"")
  string(JSON bom SET "${bom}" specVersion "\"1.6\"")
  string(JSON bom SET "${bom}" version 1)
  string(JSON bom SET "${bom}" metadata "{}")
  string(JSON bom SET "${bom}" metadata timestamp "\"${timestamp}\"")
  json_string("${CPACK_PACKAGE_DESCRIPTION_SUMMARY}, the package ${package_name}" description)
  string(JSON bom SET "${bom}" metadata component
         "{\"type\": \"application\", \"bom-ref\": ${package_ref_json}, \"name\": \"xyz\",
           \"version\": \"${version}\", \"description\": ${description}, \"licenses\": ${mit},
           \"hashes\": [{\"alg\": \"SHA-256\", \"content\": \"${package_hash}\"}]}")

  string(JSON bom SET "${bom}" components "[]")
  string(JSON bom SET "${bom}" components 0
         "{\"type\": \"application\", \"bom-ref\": ${program_ref_json},
           \"name\": \"${program_name}\", \"version\": \"${version}\", \"licenses\": ${mit},
           \"hashes\": [{\"alg\": \"SHA-256\", \"content\": \"${program_hash}\"}]}")
  set(linked_refs "")
  set(dependencies "[{\"ref\": ${package_ref_json}, \"dependsOn\": [${program_ref_json}]}]")
  set(n 1)
  foreach(i IN LISTS XYZ_COMPONENTS)
    debian_source_purl(${XYZ_COMPONENT_${i}_SOURCE} ${XYZ_COMPONENT_${i}_VERSION}
                       "${XYZ_COMPONENT_${i}_SUBPATH}" purl)
    json_string("${XYZ_COMPONENT_${i}_NAME}" name)
    json_string("${XYZ_COMPONENT_${i}_VERSION}" component_version)
    json_string("${XYZ_COMPONENT_${i}_LICENSE}" expression)
    list(JOIN XYZ_COMPONENT_${i}_COPYRIGHT "\n" copyright)
    json_string("${copyright}" copyright)
    list(JOIN XYZ_COMPONENT_${i}_PACKAGES ", " packages)
    json_string("${packages}" packages)
    json_string("${purl}" purl)
    string(JSON bom SET "${bom}" components ${n}
           "{\"type\": \"library\", \"bom-ref\": ${purl}, \"name\": ${name},
             \"version\": ${component_version}, \"licenses\": [{\"expression\": ${expression}}],
             \"copyright\": ${copyright}, \"purl\": ${purl},
             \"properties\": [{\"name\": \"xyz:debian:packages\", \"value\": ${packages}}]}")
    list(APPEND linked_refs ${purl})
    string(JSON dependencies SET "${dependencies}" ${n} "{\"ref\": ${purl}, \"dependsOn\": []}")
    math(EXPR n "${n} + 1")
  endforeach()
  list(JOIN linked_refs ", " linked_refs)
  string(JSON dependencies SET "${dependencies}" ${n}
         "{\"ref\": ${program_ref_json}, \"dependsOn\": [${linked_refs}]}")
  string(JSON bom SET "${bom}" dependencies "${dependencies}")

  # A name-based (SHA-1) UUID of everything else in the document.
  string(UUID serial NAMESPACE 6ba7b811-9dad-11d1-80b4-00c04fd430c8 NAME "${bom}" TYPE SHA1)
  string(JSON bom SET "${bom}" serialNumber "\"urn:uuid:${serial}\"")
  file(WRITE ${CPACK_PACKAGE_DIRECTORY}/${top}.cdx.json "${bom}\n")
endforeach()
