# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The checks of what ships, over a release directory: every package of
the release set found in it, each checked from its own bytes.

    python3 -m pytest tests/release --release-dir=DIR [--build-dir=DIR] [--package-version=V]

--build-dir is the build that made the packages: the checks that read the
unstripped program (the stack protector, the symbols that show each
component's code) need it, and are skipped without it."""

import json
import pathlib
import re

import pytest

from notices_sbom import link_map

from . import platforms


def pytest_addoption(parser):
    parser.addoption("--release-dir", help="a folder holding release packages")
    parser.addoption("--build-dir", help="the build that made them, for the unstripped program")
    parser.addoption("--package-version", help="only the packages of this version (a build folder keeps "
                                       "those of earlier ones)")
    parser.addoption("--authenticode-chain", help="the certificate chain (PEM) that the Windows program's "
                                                  "Authenticode signature verifies against")
    parser.addoption("--release-keys", default=str(platforms.SOURCE_DIR / "packaging" / "KEYS"),
                     help="the file of the keys that may sign a release (default: the repository's)")


def pytest_configure(config):
    config.addinivalue_line("markers", "only(layout, ...): for the packages of these layouts")
    if not config.getoption("--release-dir"):
        raise pytest.UsageError("give the folder to check with --release-dir=DIR")


def packages_in(folder, version=None):
    """The packages of xyz in the folder; one of a platform that the table
    does not know stops the checks, which would not check it."""
    found = []
    for path in sorted(pathlib.Path(folder).iterdir()):
        match = re.fullmatch(r"xyz-([0-9][^-]*)-(.+)\.(tar\.gz|zip)", path.name)
        if not match or version not in (None, match[1]):
            continue
        if match[2] not in platforms.PLATFORMS:
            raise pytest.UsageError(f"{path.name}: a package of the platform {match[2]}, which "
                                    f"packaging/platforms.json does not know: add its row there")
        found.append(platforms.Package(path, match[1], platforms.PLATFORMS[match[2]]))
    return found


def parameters(found, ids, why_none):
    """Parameters, or one that is skipped saying why there are none: a test
    with no parameter must not pass unseen."""
    if found:
        return {"argvalues": found, "ids": ids}
    return {"argvalues": [pytest.param(None, marks=pytest.mark.skip(reason=why_none))], "ids": ["none"]}


def sboms_in(config):
    """Every SBOM of the folder, the packages' and the Debian packages':
    (name, parsed JSON)."""
    folder = pathlib.Path(config.getoption("--release-dir"))
    version = config.getoption("--package-version") or "*"
    found = sorted(p for p in set(folder.glob(f"xyz-{version}-*.cdx.json")) | set(folder.glob(f"xyz_{version}-1_*.cdx.json"))
                   if not p.name.endswith(".vex.cdx.json"))
    return [(p.name, json.loads(p.read_text(encoding="utf-8"))) for p in found]


def pytest_generate_tests(metafunc):
    if "sbom" in metafunc.fixturenames:
        found = sboms_in(metafunc.config)
        metafunc.parametrize("sbom", **parameters([bom for _, bom in found], [name for name, _ in found],
                                                  "no SBOM in the folder"))
    if "package" in metafunc.fixturenames:
        packages = packages_in(metafunc.config.getoption("--release-dir"),
                               metafunc.config.getoption("--package-version"))
        only = metafunc.definition.get_closest_marker("only")
        # only("linux") or only("windows"): the layouts it is for; each other
        # package is a case skipped, saying so.
        values = [p if not only or p.platform.layout in only.args else
                  pytest.param(p, marks=pytest.mark.skip(reason=f"for {' and '.join(only.args)} packages"))
                  for p in packages]
        metafunc.parametrize("package", indirect=True, scope="session",
                             **parameters(values, [p.platform.name for p in packages], "no package in the folder"))


@pytest.fixture(scope="session")
def release_dir(request):
    return pathlib.Path(request.config.getoption("--release-dir"))


@pytest.fixture(scope="session")
def release_keys(request):
    return pathlib.Path(request.config.getoption("--release-keys"))


@pytest.fixture(scope="session")
def package(request, tmp_path_factory):
    """A package, unpacked once into a folder of the session's."""
    package = request.param
    package.unpack(tmp_path_factory.mktemp(package.platform.name))
    return package


def build_dir_facts(config):
    """The build's release.json, or None without --build-dir."""
    build = config.getoption("--build-dir")
    return json.loads((pathlib.Path(build) / "release.json").read_text()) if build else None


@pytest.fixture(scope="session")
def build_facts(request):
    """The build's release.json (version, contact and the like), or skip."""
    facts = build_dir_facts(request.config)
    if facts is None:
        pytest.skip("needs --build-dir, the build with its release.json")
    return facts


@pytest.fixture(scope="session")
def bom(package):
    return json.loads(package.sbom.read_text(encoding="utf-8"))


@pytest.fixture(scope="session")
def notices(package):
    text = package.file(package.platform.notices).read_bytes().decode("utf-8")
    return text.replace("\r\n", "\n") if package.platform.windows else text


@pytest.fixture(scope="session")
def by_ref(bom):
    """Every component of the SBOM, nested ones too, by its bom-ref."""
    found = {}

    def walk(components):
        for c in components:
            found[c["bom-ref"]] = c
            walk(c.get("components", []))
    walk(bom["components"])
    return found


@pytest.fixture(scope="session")
def unstripped(request, package):
    build = request.config.getoption("--build-dir")
    if not build:
        pytest.skip("needs --build-dir, the build with the unstripped program")
    path = pathlib.Path(build) / package.platform.program_file
    if not path.exists():
        pytest.fail(f"{path} is not there: --build-dir names no build of this package's program")
    return path


@pytest.fixture(scope="session")
def the_map(unstripped):
    """The link map of the unstripped program: what the link took in."""
    return link_map.parse((unstripped.parent / "xyz.map").read_text(errors="replace"))
