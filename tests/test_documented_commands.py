# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Each command of the docs that runs the project's Python tools works as
written, whatever python3 comes first on PATH: with one that has none of
Debian's modules there (as pyenv's), each is run with --help appended,
which needs every module that the tool imports."""

import os
import pathlib
import re
import subprocess

import pytest

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[1]
# A command in a code span or a line of a shell block that starts one of
# the tools on Python.
COMMAND = re.compile(r"^(?:PYTHONPATH=tools )?(?:/usr/bin/)?python3 (?:-B )?-m [^`\n]+", re.M)


def documented_commands():
    found = {}
    for page in [SOURCE_DIR / "README.md", *sorted((SOURCE_DIR / "docs").glob("*.md"))]:
        # A shell line continued on the next is one command.
        text = re.sub(r"\\\n\s*", " ", page.read_text())
        spans = re.findall(r"`([^`\n]+)`", text) + re.findall(r"^[^`\n]+$", text, re.M)
        for span in spans:
            for command in COMMAND.findall(span.strip()):
                found.setdefault(command.strip(), page.name)
    return found


COMMANDS = documented_commands()


def test_the_docs_name_the_tools_commands():
    modules = {re.search(r"-m (\S+)", c)[1] for c in COMMANDS}
    assert {"pytest", "debian_sysroot", "build_record", "notices_sbom"} <= modules, \
        f"the docs name commands of only {sorted(modules)}, so this test would show little"


@pytest.mark.parametrize("command", COMMANDS, ids=list(COMMANDS))
def test_a_documented_command_runs_as_written(command, tmp_path):
    other = tmp_path / "bin"
    other.mkdir()
    (other / "python3").write_text("#!/bin/sh\necho 'a python3 without Debian modules' >&2\nexit 3\n")
    (other / "python3").chmod(0o755)
    run = subprocess.run(f"{command} --help", shell=True, cwd=SOURCE_DIR, capture_output=True, text=True,
                         env={**os.environ, "PATH": f"{other}:{os.environ['PATH']}"}, timeout=120)
    assert run.returncode == 0, f"{COMMANDS[command]}: `{command}` fails: {run.stderr[-2000:]}"
