# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# Run by cpack after it has written a package: writes <package>.cdx.json
# beside it, a CycloneDX 1.6 SBOM of the package, the program in it and the
# third-party components linked into that program, with the NTIA minimum
# elements and the fields of BSI TR-03183-2. Its time stamp is the
# packages' (SOURCE_DATE_EPOCH), and its serial number is derived from its
# content, so that two builds of one commit give the same bytes.
#
# The document is built from data: the components that the link used
# (CPACK_XYZ_COMPONENTS, written by cmake/third_party_notices.cmake) and the
# package's own bytes. Each part of it has one function below.

# --- JSON values. JSON passes between the functions by variable name, never
# as a list element, so that a ';' in it stays what it is. (The helpers'
# own names start with _, so that they do not hide a caller's.)

# A JSON string holding `value`.
function(json_string value output)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\t" "\\t" value "${value}")
  set(${output} "\"${value}\"" PARENT_SCOPE)
endfunction()

# A JSON object of <member> <variable> pairs, each variable holding the
# member's JSON value; an empty one leaves its member out.
function(json_object _output)
  set(_object "{}")
  set(_pairs ${ARGN})
  while(_pairs)
    list(POP_FRONT _pairs _member _variable)
    if(NOT "${${_variable}}" STREQUAL "")
      string(JSON _object SET "${_object}" "${_member}" "${${_variable}}")
    endif()
  endwhile()
  set(${_output} "${_object}" PARENT_SCOPE)
endfunction()

# Appends the JSON value in `variable` to the JSON array in `array`.
function(json_append _array _variable)
  if("${${_array}}" STREQUAL "")
    set(${_array} "[]")
  endif()
  string(JSON _n LENGTH "${${_array}}")
  string(JSON _result SET "${${_array}}" ${_n} "${${_variable}}")
  set(${_array} "${_result}" PARENT_SCOPE)
endfunction()

# A JSON array of the JSON values in the variables named.
function(json_array _output)
  set(_items "[]")
  foreach(_variable IN LISTS ARGN)
    json_append(_items ${_variable})
  endforeach()
  set(${_output} "${_items}" PARENT_SCOPE)
endfunction()

# A JSON array of strings.
function(json_strings _output)
  set(_items "[]")
  foreach(_value IN LISTS ARGN)
    json_string("${_value}" _item)
    json_append(_items _item)
  endforeach()
  set(${_output} "${_items}" PARENT_SCOPE)
endfunction()

# --- The parts of the document

# An organisation: its name and, where known, its web site.
function(organization name url output)
  json_string("${name}" name)
  set(urls "")
  if(url)
    json_strings(urls "${url}")
  endif()
  json_object(entity name name url urls)
  set(${output} "${entity}" PARENT_SCOPE)
endfunction()

# The licence as a concluded SPDX expression.
function(concluded_licence expression output)
  json_string("${expression}" expression)
  json_string(concluded acknowledgement)
  json_object(choice expression expression acknowledgement acknowledgement)
  json_array(licences choice)
  set(${output} "${licences}" PARENT_SCOPE)
endfunction()

# SHA-256 and SHA-512 of a file.
function(file_hashes path output)
  set(hashes "[]")
  foreach(alg IN ITEMS SHA256 SHA512)
    file(${alg} "${path}" digest)
    string(REPLACE "SHA" "SHA-" name ${alg})
    json_string(${name} name)
    json_string(${digest} digest)
    json_object(hash alg name content digest)
    json_append(hashes hash)
  endforeach()
  set(${output} "${hashes}" PARENT_SCOPE)
endfunction()

# BSI's file properties: the file's name, and whether it is executable, an
# archive, and structured (its parts are listed in this SBOM).
function(file_properties path executable archive output)
  get_filename_component(filename "${path}" NAME)
  set(structured structured)
  set(properties "[]")
  foreach(field IN ITEMS filename executable archive structured)
    json_string("bsi:component:${field}" name)
    json_string("${${field}}" value)
    json_object(property name name value value)
    json_append(properties property)
  endforeach()
  set(${output} "${properties}" PARENT_SCOPE)
endfunction()

# A file that the xyz authors made: the package or the program in it.
function(own_file ref name path executable archive description output)
  foreach(field IN ITEMS ref name description)
    json_string("${${field}}" ${field})
  endforeach()
  if(description STREQUAL "\"\"")
    set(description "")
  endif()
  json_string(application type)
  json_string("${CPACK_PACKAGE_VERSION}" version)
  organization("${CPACK_PACKAGE_VENDOR}" "" authors)
  concluded_licence(MIT licences)
  file_hashes("${path}" hashes)
  file_properties("${path}" ${executable} "${archive}" properties)
  json_object(component type type bom-ref ref supplier authors manufacturer authors name name
              version version description description licenses licences hashes hashes
              properties properties)
  set(${output} "${component}" PARENT_SCOPE)
endfunction()

# A package URL for a Debian source package, or a folder in it, and the
# address of that exact version in Debian's snapshot archive, which keeps
# every version ever uploaded. '+' and ':' in the version are
# percent-encoded.
function(debian_source source version subpath purl_output snapshot_output)
  string(REPLACE "+" "%2B" version "${version}")
  string(REPLACE ":" "%3A" version "${version}")
  set(purl "pkg:deb/debian/${source}@${version}?arch=source")
  if(subpath)
    string(APPEND purl "#${subpath}")
  endif()
  set(${purl_output} "${purl}" PARENT_SCOPE)
  set(${snapshot_output} "https://snapshot.debian.org/package/${source}/${version}/" PARENT_SCOPE)
endfunction()

# A linked third-party component: its binaries came from Debian, which is
# its supplier; its upstream project made it.
function(linked_component i output)
  set(prefix XYZ_COMPONENT_${i})
  debian_source(${${prefix}_SOURCE} ${${prefix}_VERSION} "${${prefix}_SUBPATH}" purl snapshot)
  organization("Debian Project" "https://www.debian.org/" supplier)
  organization("${${prefix}_MANUFACTURER}" "${${prefix}_WEBSITE}" manufacturer)
  concluded_licence("${${prefix}_LICENSE}" licences)
  list(JOIN ${prefix}_COPYRIGHT "\n" copyright)
  list(JOIN ${prefix}_PACKAGES ", " packages)
  foreach(field IN ITEMS purl copyright packages snapshot)
    json_string("${${field}}" ${field})
  endforeach()
  json_string(library type)
  json_string("${${prefix}_NAME}" name)
  json_string("${${prefix}_VERSION}" version)
  json_string("${${prefix}_WEBSITE}" website)
  json_string(source-distribution source_type)
  json_string(website website_type)
  json_object(source_reference type source_type url snapshot)
  json_object(website_reference type website_type url website)
  json_array(references source_reference website_reference)
  json_string(xyz:debian:packages packages_name)
  json_object(packages_property name packages_name value packages)
  json_array(properties packages_property)
  json_object(component type type bom-ref purl supplier supplier manufacturer manufacturer
              name name version version licenses licences copyright copyright purl purl
              externalReferences references properties properties)
  set(${output} "${component}" PARENT_SCOPE)
endfunction()

# A tool that made the data: a name and a version.
function(tool name version output)
  json_string(application type)
  json_string("${name}" name)
  json_string("${version}" version)
  json_object(component type type name name version version)
  set(${output} "${component}" PARENT_SCOPE)
endfunction()

# Who wrote the SBOM, and how to reach them: CPACK_XYZ_SBOM_CONTACT, an
# email address or a URL, set by whoever makes the release. Without it the
# SBOM names the authors alone.
function(sbom_creator output)
  json_string("${CPACK_PACKAGE_VENDOR}" name)
  set(contacts "")
  set(urls "")
  if(CPACK_XYZ_SBOM_CONTACT MATCHES "^[^@/: ]+@[^@/: ]+$")
    json_string("${CPACK_XYZ_SBOM_CONTACT}" email)
    json_object(contact email email)
    json_array(contacts contact)
  elseif(CPACK_XYZ_SBOM_CONTACT)
    json_strings(urls "${CPACK_XYZ_SBOM_CONTACT}")
  endif()
  json_object(creator name name url urls contact contacts)
  set(${output} "${creator}" PARENT_SCOPE)
endfunction()

# --- The document of each package

include(${CPACK_XYZ_COMPONENTS})

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(package_name ${package} NAME)
  string(REGEX REPLACE "\\.(zip|tar\\.gz)$" "" top ${package_name})

  # The program as it ships: unpacked from the package's own bytes.
  set(unpacked ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/sbom)
  file(REMOVE_RECURSE ${unpacked})
  file(MAKE_DIRECTORY ${unpacked})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${package} WORKING_DIRECTORY ${unpacked}
                  COMMAND_ERROR_IS_FATAL ANY)
  set(program ${unpacked}/${top}/${CPACK_XYZ_PROGRAM})
  get_filename_component(program_name ${program} NAME)

  set(package_ref "${package_name}")
  set(program_ref "${top}/${CPACK_XYZ_PROGRAM}")
  own_file("${package_ref}" xyz ${package} non-executable archive
           "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}, the package ${package_name}" package_component)
  own_file("${program_ref}" ${program_name} ${program} executable "no archive" "" program)
  file(REMOVE_RECURSE ${unpacked})

  # The program, then each component that its link used.
  set(components "[]")
  json_append(components program)
  set(linked_refs "")
  foreach(i IN LISTS XYZ_COMPONENTS)
    linked_component(${i} component)
    json_append(components component)
    string(JSON ref GET "${component}" bom-ref)
    list(APPEND linked_refs "${ref}")
  endforeach()

  # The package holds the program; the program links each component, and
  # they link nothing more that ships.
  json_string("${package_ref}" package_ref_json)
  json_string("${program_ref}" program_ref_json)
  json_strings(holds "${program_ref}")
  json_strings(links ${linked_refs})
  set(nothing "[]")
  json_object(package_dependencies ref package_ref_json dependsOn holds)
  json_object(program_dependencies ref program_ref_json dependsOn links)
  json_array(dependencies package_dependencies program_dependencies)
  foreach(ref IN LISTS linked_refs)
    json_string("${ref}" ref)
    json_object(leaf ref ref dependsOn nothing)
    json_append(dependencies leaf)
  endforeach()

  # The program's dependencies are complete, and why.
  json_string("composition of ${program_ref}" composition_ref)
  json_string(complete aggregate)
  json_object(composition bom-ref composition_ref aggregate aggregate dependencies holds)
  json_array(compositions composition)
  string(TIMESTAMP timestamp "%Y-%m-%dT%H:%M:%SZ" UTC)
  json_string("${timestamp}" timestamp)
  organization("${CPACK_PACKAGE_VENDOR}" "" authors)
  json_string("The dependencies of ${program_ref} are complete: they are read from the linker's \
map of its link, which names every object file and archive member that went into the program, \
and the build fails on any such file that these components do not cover." grounds)
  json_strings(subjects "composition of ${program_ref}")
  json_object(annotator organization authors)
  json_object(annotation subjects subjects annotator annotator timestamp timestamp text grounds)
  json_array(annotations annotation)

  # What made the data, each with its version.
  tool("xyz SBOM generator (cmake/cpack_sbom.cmake)" "${CPACK_PACKAGE_VERSION}" generator)
  tool(CMake "${CMAKE_VERSION}" cmake)
  tool("${XYZ_TOOL_LINKER_NAME}" "${XYZ_TOOL_LINKER_VERSION}" linker)
  tool(dpkg-query "${XYZ_TOOL_DPKG_QUERY_VERSION}" dpkg_query)
  json_array(tool_components generator cmake linker dpkg_query)
  json_object(tools components tool_components)
  json_string(build phase)
  json_object(build_phase phase phase)
  json_array(lifecycles build_phase)
  json_array(authors authors)
  sbom_creator(creator)
  json_object(metadata timestamp timestamp lifecycles lifecycles tools tools authors authors
              manufacturer creator component package_component)

  json_string(CycloneDX format)
  json_string(1.6 spec_version)
  set(bom_version 1)
  json_object(bom bomFormat format specVersion spec_version version bom_version metadata metadata
              components components dependencies dependencies compositions compositions
              annotations annotations)
  # A name-based (SHA-1) UUID of everything else in the document.
  string(UUID serial NAMESPACE 6ba7b811-9dad-11d1-80b4-00c04fd430c8 NAME "${bom}" TYPE SHA1)
  string(JSON bom SET "${bom}" serialNumber "\"urn:uuid:${serial}\"")
  file(WRITE ${CPACK_PACKAGE_DIRECTORY}/${top}.cdx.json "${bom}\n")
endforeach()
