# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""A .deb, read from bytes that were checked (archive.Verified), and its
files laid out in a sysroot.

Its files are streamed from `dpkg-deb --fsys-tarfile`, one entry at a
time, so memory stays small whatever the package holds; a package whose
files come to more than its Installed-Size states, by UNPACKED_MARGIN, is
refused before the file that passes it is written.

Each entry's path is resolved against the links that lie in the sysroot
when it is written, an absolute link from the sysroot's root as on the
system the packages are for; an entry that would lie, or change anything,
outside the sysroot refuses the package before it is made. Set-user-ID,
set-group-ID and sticky bits are dropped, and so is the world's write
permission on folders: nothing runs from a sysroot, and no one else should
write into the tree that a build reads.
"""

import contextlib
import os
import pathlib
import shutil
import subprocess
import tarfile

from debian import deb822

from . import archive as archives

# The unpacked files may come to Installed-Size and a quarter more, and
# 1 MiB: dpkg counts each file in whole KiB, so a package that dpkg made
# never passes its own figure.
UNPACKED_MARGIN = (5, 4, 1 << 20)
# Links followed in one path before it is taken for a loop, as Linux does.
MAX_LINKS = 40


def of_path(path):
    """A .deb on disk, taken as it is (for tests and tools that made it)."""
    file = open(path, "rb")
    return archives.Verified(file, pathlib.Path(path).name, archives.sha256_of(file))


def refused(deb, entry, why):
    return archives.VerifyError(f"{deb.name}: {entry}: {why}; the package is refused")


def dpkg_deb(deb, *args):
    """`dpkg-deb ARGS` on the package's checked bytes; VerifyError naming
    the package where dpkg-deb fails."""
    done = subprocess.run(["dpkg-deb", *args, deb.path], capture_output=True, pass_fds=(deb.file.fileno(),))
    if done.returncode != 0:
        raise archives.VerifyError(f"{deb.name}: `dpkg-deb {' '.join(args)}` failed ({done.returncode}): "
                                   f"{done.stderr.decode(errors='replace').strip()}")
    return done.stdout


def fields_of(deb):
    """The package's control fields (dpkg-deb -f)."""
    return deb822.Deb822(dpkg_deb(deb, "-f").decode())


@contextlib.contextmanager
def data_of(deb):
    """The package's files, as a tar stream read one entry at a time."""
    dpkg = subprocess.Popen(["dpkg-deb", "--fsys-tarfile", deb.path], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, pass_fds=(deb.file.fileno(),))
    try:
        with tarfile.open(fileobj=dpkg.stdout, mode="r|") as archive:
            yield archive
        # The stream's end, past the archive's: dpkg-deb then exits 0.
        while dpkg.stdout.read(1 << 20):
            pass
    except tarfile.TarError as error:
        dpkg.kill()
        raise archives.VerifyError(f"{deb.name}: its data archive cannot be read ({error})") from None
    except BaseException:
        dpkg.kill()
        raise
    finally:
        dpkg.stdout.close()
        stderr = dpkg.stderr.read()
        dpkg.stderr.close()
        status = dpkg.wait()
    if status != 0:
        raise archives.VerifyError(f"{deb.name}: `dpkg-deb --fsys-tarfile` failed ({status}): "
                                   f"{stderr.decode(errors='replace').strip()}")


def entry_name(member):
    """The entry's path on the system the package is for."""
    name = os.path.normpath(member.name).lstrip("/")
    return "/" if name == "." else "/" + name


def unpacked_limit(deb, fields):
    """The most bytes that the package's files may come to."""
    stated = fields.get("Installed-Size", "")
    if not stated.isdigit():
        raise refused(deb, "Installed-Size", f"{stated or 'none'} is not a size in KiB, so its unpacked "
                                             f"size has no bound")
    times, per, extra = UNPACKED_MARGIN
    return int(stated) * 1024 * times // per + extra


def bounded(deb, archive, limit):
    """The archive's members, as they come; the package is refused at the
    one whose size takes their sum past `limit`, before it is read."""
    total = 0
    for member in archive:
        total += member.size
        if total > limit:
            raise refused(deb, entry_name(member), f"its files pass {limit} bytes, more than the package's "
                                                   f"Installed-Size allows (a quarter and 1 MiB over it)")
        yield member


def file_paths(deb, fields):
    """The paths of the package's files and links (not its folders)."""
    with data_of(deb) as archive:
        return sorted(entry_name(m) for m in bounded(deb, archive, unpacked_limit(deb, fields)) if not m.isdir())


class Outside(Exception):
    """A path that leaves the sysroot, or whose links loop: the why."""

    def __init__(self, why, loop=False):
        super().__init__(why)
        self.loop = loop


def resolve(root, relative):
    """The real path of `relative` in the sysroot `root`, each part, the
    last too, followed through the links that lie there now. Outside where
    it would leave the sysroot, or where the links loop."""
    parts = [p for p in relative.split("/") if p not in ("", ".")]
    real, hops = [], 0
    while parts:
        part = parts.pop(0)
        if part == "..":
            if not real:
                raise Outside(f"it would lie outside the sysroot {root}")
            real.pop()
            continue
        here = os.path.join(root, *real, part)
        if os.path.islink(here):
            hops += 1
            if hops > MAX_LINKS:
                raise Outside(f"the links on its path loop ({MAX_LINKS} followed)", loop=True)
            target = os.readlink(here)
            if target.startswith("/"):
                real = []
            parts = [p for p in target.split("/") if p not in ("", ".")] + parts
            continue
        real.append(part)
    return os.path.join(root, *real)


def resolved(deb, entry, root, relative):
    try:
        return resolve(root, relative)
    except Outside as why:
        raise refused(deb, entry, str(why) if why.loop else f"{why}, through a link") from None


def link_inside(deb, entry, root, parent, target, how=""):
    """Refuses the package where the link `target`, made in `parent`, leads
    out of the sysroot, as text or followed through the links there now."""
    # Followed as the kernel follows it: a/.. is the parent of where a
    # leads, not the folder that holds a.
    path = os.path.join(os.path.relpath(parent, root), target)
    try:
        if os.path.normpath(path).startswith(".."):
            raise Outside("")
        resolve(root, path)
    except Outside as why:
        if why.loop:  # leads nowhere: nothing is written through it
            return
        raise refused(deb, f"the link {entry} -> {target}", f"it leads out of the sysroot {root}{how}") from None


def laid_out(deb, sysroot, limit):
    """Each entry of the .deb as it lies in the sysroot, as it comes:
    (path, kind, what it must be, member), where a file's content is its
    open stream, a link's its target relative to the link, and a folder's
    None. Each path is resolved when its entry comes, against the links
    made by then."""
    root = os.path.realpath(sysroot)
    with data_of(deb) as archive:
        for member in bounded(deb, archive, limit):
            entry = entry_name(member)
            name = os.path.normpath(member.name).lstrip("/")
            if name == ".":
                continue
            if name.startswith(".."):
                raise refused(deb, entry, f"it would lie outside the sysroot {root}")
            parent = resolved(deb, entry, root, os.path.dirname(name))
            path = os.path.join(parent, os.path.basename(name))
            if member.issym():
                target = member.linkname
                if target.startswith("/"):
                    target = os.path.relpath(os.path.join(root, target.lstrip("/")), parent)
                link_inside(deb, entry, root, parent, target)
                yield path, "link", target, member
            elif member.isdir():
                yield resolved(deb, entry, root, os.path.relpath(path, root)), "folder", None, member
            elif member.isfile():
                yield path, "file", archive.extractfile(member), member
            else:
                raise refused(deb, entry, "it is neither a file, a folder nor a symbolic link")


def mode_of(member):
    """The entry's mode in the sysroot: no set-ID or sticky bit, and no
    folder that the world may write."""
    return member.mode & (0o775 if member.isdir() else 0o777)


def unpack(deb, fields, sysroot):
    """The .deb's entries, laid out in the sysroot; the links it made, for
    leading_out once every package is unpacked."""
    links = []
    for path, kind, content, member in laid_out(deb, sysroot, unpacked_limit(deb, fields)):
        try:
            made = unpack_entry(path, kind, content, member)
        except OSError as error:
            raise refused(deb, entry_name(member), f"cannot be unpacked there ({error.strerror}: "
                                                   f"{os.path.relpath(error.filename or path, sysroot)})"
                          ) from None
        if made:
            links.append((path, entry_name(member)))
    return links


def unpack_entry(path, kind, content, member):
    """One entry, at its resolved path; True for a link. A folder is made
    with its parents, where a link leads to it: every part of its path is
    inside the sysroot and no link."""
    if kind != "folder" and not os.path.isdir(os.path.dirname(path)):
        raise FileNotFoundError(2, "its folder is in no package unpacked before it", os.path.dirname(path))
    if kind == "folder":
        if os.path.lexists(path) and not os.path.isdir(path):
            raise FileExistsError(17, "a file of that name lies there already", path)
        os.makedirs(path, exist_ok=True)
        os.chmod(path, mode_of(member))
        return False
    if os.path.isdir(path) and not os.path.islink(path):
        raise IsADirectoryError(21, f"a folder of that name lies there already, where it is a {kind}", path)
    if os.path.lexists(path):
        os.unlink(path)
    if kind == "link":
        os.symlink(content, path)
        return True
    # Never through a link: the path was just cleared, and O_EXCL holds it.
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, mode_of(member))
    with open(fd, "wb") as file:
        shutil.copyfileobj(content, file)
    os.chmod(path, mode_of(member))
    os.utime(path, (member.mtime, member.mtime))
    return False


def leading_out(deb, links, sysroot):
    """Refuses the package whose link leads out of the sysroot once every
    link is made: one link through another."""
    root = os.path.realpath(sysroot)
    for path, entry in links:
        link_inside(deb, entry, root, os.path.dirname(path), os.readlink(path), ", through another link")


def differences(deb, fields, sysroot):
    """The entries of a .deb that the sysroot no longer holds as unpacked."""
    found = []
    for path, kind, content, member in laid_out(deb, sysroot, unpacked_limit(deb, fields)):
        if kind == "link":
            same = os.path.islink(path) and os.readlink(path) == content
        elif kind == "folder":
            same = os.path.isdir(path)
        else:
            same = os.path.isfile(path) and not os.path.islink(path) and \
                os.path.getsize(path) == member.size and same_bytes(content, path)
        if not same:
            found.append(path)
    return found


def same_bytes(stream, path):
    with open(path, "rb") as file:
        while True:
            block = stream.read(1 << 20)
            if block != file.read(len(block) or 1):
                return False
            if not block:
                return True
