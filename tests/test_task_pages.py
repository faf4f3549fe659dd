# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The task pages' commands run as written. Each shell block of a page of
PAGES says, in the comment above it, where it runs: in this test (run
here, in a copy of the tree, with stand-ins for its placeholders), in CI
(the stage or test named, whose source holds the command), or by a person
only, with the reason. Every block is also read against the tree: the
scripts it runs, the settings it gives them, the presets and the Python
tools it names must exist. A failure names the page and the line."""

import pathlib
import re
import shlex
import shutil
import subprocess

import pytest

import written_facts

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[1]
# A new task page joins here.
PAGES = ("docs/maintaining.md",)
MARKER = re.compile(r"<!-- (runs in the test|runs in CI|a person runs it): (.+?) -->")
# What stands for each placeholder where this test runs a block.
STAND_INS = {"<x.y.z>": "9.8.7", "<yyyy-mm-dd>": "2030-01-02"}


def blocks():
    found = []
    for page in PAGES:
        lines = (SOURCE_DIR / page).read_text().splitlines()
        for number, line in enumerate(lines, 1):
            if line.strip() == "```sh":
                end = next(i for i in range(number, len(lines)) if lines[i].strip() == "```")
                text = "\n".join(l.strip() for l in lines[number:end])
                marker = MARKER.search(lines[number - 2]) if number > 1 else None
                found.append((f"{page}:{number}", text, marker))
    return found


BLOCKS = blocks()


def commands(text):
    """The block's commands, a continued line joined, each split as the
    shell splits it, each placeholder as <>."""
    return [shlex.split(re.sub(r"<[^<>]+>", "<>", line))
            for line in text.replace("\\\n", " ").splitlines() if line.strip()]


def test_the_pages_have_blocks():
    assert len(BLOCKS) >= 5, BLOCKS


@pytest.mark.parametrize("where, text, marker", BLOCKS, ids=[b[0] for b in BLOCKS])
def test_each_block_says_where_it_runs(where, text, marker):
    assert marker, f"{where}: no <!-- runs in the test|runs in CI|a person runs it: ... --> above the block"


@pytest.mark.parametrize("where, text, marker", BLOCKS, ids=[b[0] for b in BLOCKS])
def test_each_block_names_scripts_settings_presets_and_tools_that_exist(where, text, marker):
    presets = (SOURCE_DIR / "CMakePresets.json").read_text()
    for words in commands(text):
        scripts = [words[i + 1] for i, w in enumerate(words) if w == "-P"]
        for script in scripts:
            path = SOURCE_DIR / script
            assert path.is_file(), f"{where}: {script} does not exist"
            source = path.read_text()
            for setting in re.findall(r"-D([A-Z_]+)=", " ".join(words)):
                assert re.search(rf"\b{setting}\b", source), f"{where}: {script} reads no {setting}"
        for preset in (words[i + 1] for i, w in enumerate(words) if w == "--preset"):
            assert f'"name": "{preset}"' in presets, f"{where}: no preset {preset}"
        if words[0] in (".ci/run", "sudo") and ".ci/run" in words:
            stage = words[words.index(".ci/run") + 1:]
            listed = subprocess.run(["bash", str(SOURCE_DIR / ".ci" / "run"), "list"], capture_output=True,
                                    text=True, check=True).stdout.split()
            assert all(s in listed + ["install"] for s in stage), f"{where}: .ci/run has no stage {stage}"
        if "-m" in words:
            module = words[words.index("-m") + 1]
            assert (SOURCE_DIR / "tools" / module).is_dir() or (SOURCE_DIR / "tools" / f"{module}.py").is_file(), \
                f"{where}: no tool {module}"


def what_runs(words):
    """The words that say what a command runs: the script (-P), the Python
    tool and its command (-m), .ci/run's stage, or the preset."""
    if "-P" in words:
        return [words[words.index("-P") + 1]]
    if "-m" in words:
        module = words.index("-m") + 1
        rest = [w for w in words[module + 1:] if not w.startswith("-")]
        options = [w for w in words[module + 1:] if w.startswith("--") and words.index(w) + 1 < len(words)]
        subcommand = [w for w in rest if all(words[words.index(o) + 1] != w for o in options)]
        return [words[module], *subcommand[:1]]
    if ".ci/run" in words:
        return words[words.index(".ci/run"):]
    return words[words.index("--preset"):words.index("--preset") + 2] if "--preset" in words else words


@pytest.mark.parametrize("where, text, marker", [b for b in BLOCKS if b[2] and b[2][1] == "runs in CI"],
                         ids=[b[0] for b in BLOCKS if b[2] and b[2][1] == "runs in CI"])
def test_each_block_that_ci_runs_is_in_cis_source(where, text, marker):
    """What each command runs (its script, its tool and command, its
    stage or preset) is in the source of CI's stages or of the tests."""
    sources = [p.read_text() for p in sorted((SOURCE_DIR / ".ci").rglob("*")) if p.is_file()]
    sources += [p.read_text() for p in sorted((SOURCE_DIR / "tests").rglob("*.py"))]
    for words in commands(text):
        key = what_runs([w for w in words if w != "sudo"])
        pattern = r"[\s\S]*?".join(re.escape(w) for w in key)
        assert any(re.search(pattern, source) for source in sources), \
            f"{where}: nothing of CI runs `{' '.join(words)}` ({' '.join(key)})"


@pytest.mark.parametrize("where, text, marker", [b for b in BLOCKS if b[2] and b[2][1] == "runs in the test"],
                         ids=[b[0] for b in BLOCKS if b[2] and b[2][1] == "runs in the test"])
def test_each_block_that_this_test_runs_runs(where, text, marker, tmp_path):
    copy = tmp_path / "tree"
    for name in written_facts.source_files(SOURCE_DIR):
        (copy / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(SOURCE_DIR / name, copy / name)
    for placeholder, value in STAND_INS.items():
        text = text.replace(placeholder, value)
    assert "<" not in text, f"{where}: a placeholder with no stand-in: {text}"
    run = subprocess.run(text, shell=True, cwd=copy, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, f"{where}: `{text}` fails: {run.stderr[-1500:]}"
