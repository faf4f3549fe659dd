# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""BSI TR-03183-2 (v2.1.0), section 5.2.2: the fields that the SBOM must
give each component, in its CycloneDX form, written from the guideline's
table rather than from what the generator writes.

    creator          manufacturer (or the SBOM's own), with an email address or a URL
    name             name
    version          version
    filename         the property bsi:component:filename
    dependencies     an entry in dependencies, empty where it depends on nothing
    distribution     licenses, acknowledged as concluded
      licences
    hash             a SHA-512 of the deployable form, in hashes
    executable,      the properties bsi:component:executable ("executable" or
    archive,         "non-executable"), bsi:component:archive ("archive" or
    structured       "no archive"), bsi:component:structured ("structured" or
                     "unstructured")

Two kinds of component are not files of the delivery, and take the fields
that apply to them: a library component is a project at a version, whose
deployable forms are the file components nested in it, which have the
file fields, and which it names as its filenames (the property repeated,
as CycloneDX allows), with the three properties; and a Windows system library is Windows', which the package
does not ship, so that there is no version, hash or licence of ours to
give."""

import re

import pytest

from .conftest import build_dir_facts

PROPERTIES = {"bsi:component:executable": {"executable", "non-executable"},
              "bsi:component:archive": {"archive", "no archive"},
              "bsi:component:structured": {"structured", "unstructured"}}
EMAIL = re.compile(r"[^@\s]+@[^@\s]+\.[^@\s]+")
URL = re.compile(r"https?://\S+")


def every_component(bom):
    """(component, what nests it or None), the described package first."""
    found = [(bom["metadata"]["component"], None)]

    def walk(components, parent):
        for c in components:
            found.append((c, parent))
            walk(c.get("components", []), c)
    walk(bom["components"], None)
    return found


def reachable(entity):
    """Whether an organisation names an email address or a URL."""
    return any(EMAIL.fullmatch(c.get("email", "")) for c in entity.get("contact", [])) or \
        any(URL.fullmatch(u) for u in entity.get("url", []))


def is_file(component):
    return component["type"] in ("application", "file")


def system_library(component):
    return component.get("scope") == "required" and component["type"] == "library"


@pytest.fixture(scope="session")
def contact_required(request):
    """A release set must reach its creator; a build with no contact set
    (XYZ_SBOM_CONTACT) reaches only the third parties."""
    facts = build_dir_facts(request.config)
    return facts is None or bool(facts["contact"])


def test_every_component_has_the_fields_the_guideline_requires(sbom, contact_required):
    graph = {d["ref"]: d.get("dependsOn") for d in sbom.get("dependencies", [])}
    faults = []
    for component, parent in every_component(sbom):
        where = component.get("bom-ref", component.get("name"))

        def fault(text):
            faults.append(f"{where}: {text}")
        creator = component.get("manufacturer") or (parent or {}).get("manufacturer")
        if not creator or not creator.get("name"):
            fault("no creator")
        elif not reachable(creator) and (contact_required or creator.get("name") != "the xyz authors"):
            fault(f"the creator {creator['name']} gives no email address or URL")
        if not component.get("name"):
            fault("no name")
        if not isinstance(graph.get(component.get("bom-ref")), list):
            fault("no entry in dependencies")
        if system_library(component):
            properties = {p["name"]: p["value"] for p in component.get("properties", [])}
            if properties.get("bsi:component:filename") != component["name"]:
                fault("no filename")
            continue
        if not component.get("version"):
            fault("no version")
        if not [lic for lic in component.get("licenses", []) if lic.get("acknowledgement") == "concluded"]:
            fault("no distribution licence (licenses, concluded)")
        properties = {p["name"]: p["value"] for p in component.get("properties", [])}
        filenames = [p["value"] for p in component.get("properties", []) if p["name"] == "bsi:component:filename"]
        for name, values in PROPERTIES.items():
            if properties.get(name) not in values:
                fault(f"{name} is {properties.get(name)!r}, not one of {sorted(values)}")
        if component["type"] == "library" and parent is None:
            # A project at a version: the filename of each of its files,
            # which are nested in it with the file fields.
            nested = sorted(c["name"] for c in component.get("components", []))
            if not nested or sorted(filenames) != nested:
                fault(f"the filenames {sorted(filenames)} are not those of its files {nested}")
            continue
        if len(filenames) != 1 or not filenames[0]:
            fault("no filename")
        sha512 = [h["content"] for h in component.get("hashes", []) if h["alg"] == "SHA-512"]
        if not sha512 or not re.fullmatch(r"[0-9a-f]{128}", sha512[0]):
            fault("no SHA-512")
    assert faults == []


def test_the_properties_are_what_each_kind_of_component_is(sbom):
    """The program carries its libraries linked in: executable and
    unstructured. The package, and an archive of object files, keep their
    parts as they were: archives, structured. An object file is one part."""
    def properties(c):
        return tuple(p["value"] for p in c["properties"] if p["name"] in PROPERTIES)
    program = [c for c in sbom["components"] if c["type"] == "application"][0]
    assert properties(program) == ("executable", "no archive", "unstructured")
    assert properties(sbom["metadata"]["component"]) == ("non-executable", "archive", "structured")
    for component, parent in every_component(sbom):
        if parent is not None and component["name"].endswith(".a"):
            assert properties(component) == ("non-executable", "archive", "structured"), component["name"]
        elif parent is not None and component["name"].endswith((".o", ".obj")):
            assert properties(component) == ("non-executable", "no archive", "unstructured"), \
                component["name"]
