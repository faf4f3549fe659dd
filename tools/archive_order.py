# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Writes a tar.gz or ZIP package again with its members in name order, as
GNU tar's --sort=name orders them: each folder's entries by name, in byte
order, a folder before what it holds. cpack takes the members in the order
the filesystem lists them, which differs from one filesystem to another;
every other field of each member (time, owner, mode) is kept as it is.

    /usr/bin/python3 -m archive_order PACKAGE...
"""

import io
import os
import pathlib
import struct
import sys
import tarfile
import zipfile
import zlib


def name_order(name):
    """The sort key: the path's parts, so that "a/" and what it holds come
    before "a-b", as a walk of sorted folders gives them."""
    return [part.encode() for part in name.rstrip("/").split("/")]


def sort_tarball(path):
    with tarfile.open(path, "r:gz") as tarball:
        members = [(m, tarball.extractfile(m).read() if m.isfile() else None) for m in tarball]
        tar_format = tarball.format
    tar = io.BytesIO()
    with tarfile.open(fileobj=tar, mode="w", format=tar_format) as tarball:
        for member, data in sorted(members, key=lambda m: name_order(m[0].name)):
            tarball.addfile(member, None if data is None else io.BytesIO(data))
    write(path, gzipped(tar.getvalue()))


def gzipped(data):
    """gzip's format with no name and no time in its header, from Unix, as
    cpack writes it."""
    deflate = zlib.compressobj(6, zlib.DEFLATED, -zlib.MAX_WBITS)
    return (b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03" + deflate.compress(data) + deflate.flush()
            + struct.pack("<II", zlib.crc32(data), len(data) & 0xFFFFFFFF))


def write(path, data):
    """In place of the package, by way of a file of this process's own."""
    temporary = path.with_name(f".{path.name}.{os.getpid()}.part")
    temporary.write_bytes(data)
    temporary.replace(path)


def sort_zip(path):
    with zipfile.ZipFile(path) as archive:
        members = [(info, archive.read(info)) for info in archive.infolist()]
        comment = archive.comment
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        for info, data in sorted(members, key=lambda m: name_order(m[0].filename)):
            archive.writestr(info, data, compress_type=info.compress_type)
        archive.comment = comment
    write(path, out.getvalue())


def main(paths):
    for name in paths:
        path = pathlib.Path(name)
        if path.name.endswith(".tar.gz"):
            sort_tarball(path)
        elif path.suffix == ".zip":
            sort_zip(path)
        else:
            print(f"archive_order: {path}: neither a .tar.gz nor a .zip", file=sys.stderr)
            return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
