# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Where the tree's prose copies the project's version, and the version
bump, which moves every copy at once:

    PYTHONPATH=tools /usr/bin/python3 -m written_facts bump --version <x.y.z> --date <yyyy-mm-dd>

(cmake/bump_version.cmake runs it). It sets project()'s version and
XYZ_RELEASE_DATE in CMakeLists.txt, turns CHANGELOG.md's [Unreleased]
heading into the release's, and writes the new version wherever the prose
names the old one as this release's; the docs check (docs.facts) reads
the same places."""

import argparse
import pathlib
import re
import subprocess
import sys

# The project's version where it is copied: a package's name, the
# program's own words, a tag, "version" or "for" before it, or the
# version's own possessive ("<version>'s lock").
VERSION = re.compile(r"(?:\bxyz[-_ ]|TAG=v|\b[Vv]ersion |\bfor )(\d+\.\d+\.\d+)(?![\d.]*\d)"
                     r"|\b(\d+\.\d+\.\d+)(?='s\b)")
PROJECT = re.compile(r"^project\(xyz VERSION (\d+\.\d+\.\d+) ", re.M)
RELEASE_DATE = re.compile(r"^set\(XYZ_RELEASE_DATE \d{4}-\d{2}-\d{2}\)$", re.M)
# CHANGELOG.md's heading of what is not yet released, with the sentence
# under it that names the version it makes.
UNRELEASED = re.compile(r"^## \[Unreleased\]\n(?:\nThese changes make version \S+, which is not yet released\.\n)?",
                        re.M)


def source_files(root):
    """The tree's files: git's, or, in an unpacked source archive, which
    has no git, every file but the builds'."""
    if (root / ".git").exists():
        return subprocess.run(["git", "ls-files"], cwd=root, capture_output=True, text=True,
                              check=True).stdout.split()
    found = (p.relative_to(root) for p in root.rglob("*") if p.is_file())
    return sorted(str(p) for p in found if p.parts[0] != "build"
                  and not any(part.startswith(".") or part == "__pycache__" for part in p.parts))


def prose_files(root):
    """The files whose prose may copy a fact: CHANGELOG.md is history, and
    the tests keep their own fixed examples."""
    skipped = ("CHANGELOG.md", "LICENSE", "LICENSES/", "tests/", ".reuse/")
    return [root / p for p in source_files(root) if not p.startswith(skipped)
            and re.search(r"\.(md|cmake|py|toml|txt|in|json)$|^\.ci/|KEYS$", p)]


def project_version(root):
    return PROJECT.search((root / "CMakeLists.txt").read_text())[1]


def bump(root, version, date):
    """Every copy of the version, and the release date, moved to these."""
    if not re.fullmatch(r"\d+\.\d+\.\d+", version) or not re.fullmatch(r"\d{4}-\d{2}-\d{2}", date):
        raise ValueError(f"version {version!r} and date {date!r}: give them as 1.2.3 and 2027-01-31")
    old = project_version(root)
    cmake = root / "CMakeLists.txt"
    text = PROJECT.sub(f"project(xyz VERSION {version} ", cmake.read_text(), count=1)
    text, dated = RELEASE_DATE.subn(f"set(XYZ_RELEASE_DATE {date})", text)
    if dated != 1:
        raise ValueError(f"{cmake}: no set(XYZ_RELEASE_DATE ...) line to date the release on")
    cmake.write_text(text)
    changelog = root / "CHANGELOG.md"
    text, headed = UNRELEASED.subn(f"## [{version}] - {date}\n", changelog.read_text(), count=1)
    if headed != 1:
        raise ValueError(f"{changelog}: no ## [Unreleased] heading to make the release's")
    changelog.write_text(text)
    moved = 0
    for path in prose_files(root):
        text = path.read_text()
        new = VERSION.sub(lambda m: m[0].replace(old, version) if old in m.groups() else m[0], text)
        if new != text:
            path.write_text(new)
            moved += 1
    return old, moved


def main(argv):
    parser = argparse.ArgumentParser(prog="written_facts", description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    b = commands.add_parser("bump", help="move the version and the release date")
    b.add_argument("--version", required=True)
    b.add_argument("--date", required=True)
    b.add_argument("--root", type=pathlib.Path, default=pathlib.Path(__file__).resolve().parents[1])
    args = parser.parse_args(argv)
    try:
        old, moved = bump(args.root, args.version, args.date)
    except (ValueError, OSError) as error:
        print(f"written_facts bump: {error}", file=sys.stderr)
        return 1
    print(f"version {old} -> {args.version}, released {args.date}: CMakeLists.txt, CHANGELOG.md and "
          f"{moved} files of prose")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
