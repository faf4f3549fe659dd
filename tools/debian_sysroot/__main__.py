# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The command line of the tool (see the package's docstring): its
options, the command it names, and its errors as one line each."""

import argparse
import ctypes
import os
import pathlib
import signal
import subprocess
import sys

from notices_sbom import vex

from . import archive as archives
from . import commands as run
from . import lock as locks

# prctl(2)'s: the signal that a process gets when its parent ends.
PR_SET_PDEATHSIG = 1


def main(argv):
    parser = argparse.ArgumentParser(prog="debian_sysroot", description="Fetches, verifies and unpacks the "
                                     "locked Debian packages; copies the complete source that ships with the "
                                     "release; updates the lock.")
    parser.add_argument("--lock", required=True)
    parser.add_argument("--mirror", default=os.environ.get("XYZ_DEBIAN_MIRROR") or run.MIRROR,
                        help="the archive's host, under which the lock's paths lie")
    parser.add_argument("--keyring", default=archives.KEYRING)
    parser.add_argument("--platforms", help="the release platforms, for update (default: platforms.json "
                                            "beside the lock)")
    parser.add_argument("--downloads", default=os.environ.get("XYZ_DOWNLOAD_DIR")
                        or os.path.expanduser("~/.cache/xyz/debian"))
    parser.add_argument("--record", action="append", dest="records",
                        default=os.environ.get("XYZ_DEBIAN_ARCHIVES_OF_RECORD", "").split(),
                        help="an archive of record (a URL under which the lock's archive paths lie, "
                             "or with {path} for them), tried for a locked file that the mirror "
                             "does not serve; may be given more than once")
    commands = parser.add_subparsers(dest="command", required=True)
    f = commands.add_parser("fetch", help="verify the locked .debs of one architecture and unpack them")
    f.add_argument("--architecture", required=True)
    f.add_argument("--sysroot", required=True)
    s = commands.add_parser("sources", help="copy the complete source that ships into a folder")
    s.add_argument("--into", required=True)
    commands.add_parser("update", help="move each pin to the newest version served whole")
    commands.add_parser("verify", help="check the lock against the signed archive as it is now")
    n = commands.add_parser("newer", help="check that the VEX table answers every CVE that a newer "
                                          "version of a linked package mends")
    n.add_argument("--table", required=True, help="packaging/vulnerabilities.toml")
    n.add_argument("--sbom", action="append", default=[],
                   help="an SBOM whose Debian packages are checked too (the Windows program's)")
    args = parser.parse_args(argv)
    session = run.Session(args.lock, args.mirror, args.keyring, args.downloads, args.records,
                          args.platforms or str(pathlib.Path(args.lock).with_name("platforms.json")))
    try:
        lock = locks.load(args.lock)
        if args.command == "fetch":
            run.fetch(session, lock, args.architecture, args.sysroot)
        elif args.command == "sources":
            run.sources(session, lock, args.into)
        elif args.command == "update":
            run.update(session, lock)
        elif args.command == "verify":
            run.verify(session, lock)
        else:
            run.newer(session, lock, args.table, args.sbom)
    except (archives.VerifyError, archives.Unreachable, archives.LocalError, locks.LockError, OSError,
            ValueError, vex.VexError) as error:
        print(f"debian_sysroot {args.command}: {error}", file=sys.stderr)
        return 1
    except subprocess.CalledProcessError as error:
        stderr = error.stderr.decode(errors="replace") if isinstance(error.stderr, bytes) else error.stderr
        print(f"debian_sysroot {args.command}: `{' '.join(map(str, error.cmd))}` failed "
              f"({error.returncode}): {(stderr or '').strip()}", file=sys.stderr)
        return 1
    return 0


def die_with_parent():
    """Ends this process, through SIGTERM, when the one that started it
    ends: a killed configure leaves no fetch of its own behind, holding a
    lock. SIGTERM ends it as an exception does, so that its temporary files
    go with it."""
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))
    parent = os.getppid()
    if sys.platform.startswith("linux"):
        ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    if os.getppid() != parent:
        sys.exit(128 + signal.SIGTERM)


if __name__ == "__main__":
    die_with_parent()
    sys.exit(main(sys.argv[1:]))
