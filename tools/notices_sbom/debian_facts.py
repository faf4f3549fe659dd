# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""What Debian's package database says of a file: the binary package that
ships it, that package's version, source package and the sources it was
built with."""

import dataclasses
import functools
import os.path
import re
import subprocess


@dataclasses.dataclass(frozen=True)
class Package:
    name: str
    architecture: str
    version: str
    source: str
    source_version: str
    # Built-Using: (source package, version) pairs, the sources that a
    # package built from another source package (a cross toolchain) carries.
    built_using: tuple

    @property
    def copyright_file(self):
        return f"/usr/share/doc/{self.name}/copyright"

    def built_from(self, upstream_source):
        """The Debian version of `upstream_source` that this package was
        built from: its own source's, or the one Built-Using names."""
        if self.source == upstream_source:
            return self.source_version
        if upstream_source in dict(self.built_using):
            return dict(self.built_using)[upstream_source]
        raise LookupError(f"{self.name} {self.version} is built from {self.source} "
                          f"{self.source_version}, and Built-Using names no {upstream_source}")

    def upstream_version(self, upstream_source):
        return upstream(self.built_from(upstream_source))


def upstream(debian_version):
    """The upstream part of a Debian version: no epoch, no revision."""
    version = debian_version.split(":", 1)[-1]
    return version.rsplit("-", 1)[0] if "-" in version else version


def dpkg_query(*args):
    return subprocess.run(["dpkg-query", *args], check=True, capture_output=True,
                          text=True).stdout


@functools.lru_cache(maxsize=None)
def owner(path):
    """"<package>[:<arch>]" that owns path, or None. Debian records each file
    under the path it ships it at, which may differ from the one the linker
    used by "..", or by a link such as /lib to /usr/lib."""
    real = os.path.realpath(path)
    for candidate in dict.fromkeys([os.path.normpath(path), real, re.sub("^/usr/lib/", "/lib/", real)]):
        result = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        found = re.match(r"([^ ,:]+(:[a-z0-9]+)?): ", result.stdout)
        if result.returncode == 0 and found:
            return found[1]
    return None


@functools.lru_cache(maxsize=None)
def package(name):
    fields = dpkg_query("-W", "-f", "${Package}\n${Architecture}\n${Version}\n${source:Package}\n"
                        "${source:Version}\n${Built-Using}", name).split("\n")
    built_using = tuple(re.findall(r"([^ ,(]+) \(= ([^)]+)\)", fields[5]))
    return Package(fields[0], fields[1], fields[2], fields[3], fields[4], built_using)


def dpkg_version():
    return re.search(r"version ([0-9][^ \n]*[0-9])", dpkg_query("--version"))[1]
