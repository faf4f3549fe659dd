# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The shipped program's headers: a hardened static program on Linux, a
PIE where its platform's row says static-pie, a hardened console program
for Windows Vista and later. The stack protector
and control-flow protection leave no header: they are read from the code
of main in the unstripped program (--build-dir)."""

import datetime
import json
import os
import pathlib
import re
import shutil
import signal
import struct
import subprocess
import xml.etree.ElementTree

import pytest

from .platforms import SOURCE_DIR


def run(*command, **env):
    return subprocess.run(command, check=True, capture_output=True, text=True,
                          env={**os.environ, **env}).stdout


@pytest.fixture(scope="session")
def elf(package):
    tool, program = package.platform.tools + "readelf", package.file(package.platform.program)
    return {part: run(tool, f"-{part}W", str(program)) for part in "hldn"}


# The link modes of Linux rows, and what each shows in the headers. A
# static PIE relocates itself at start, with full RELRO; a plain static
# program is loaded where it was linked, and has no dynamic section.
HEADERS = {
    "static-pie": [
        ("h", r"Type:\s+DYN ", "not position-independent: the ELF type is not DYN"),
        ("d", r"\(FLAGS_1\)[^\n]* PIE", "the dynamic section does not mark it PIE"),
        ("l", r"GNU_RELRO", "no RELRO segment"),
        ("d", r"\(FLAGS\)[^\n]*BIND_NOW", "not bound at start (BIND_NOW), so RELRO is only partial"),
        ("d", r"\(FLAGS_1\)[^\n]* NOW", "not bound at start (BIND_NOW), so RELRO is only partial"),
        ("l", r"GNU_STACK[^\n]* RW  ", "the stack is executable, or the GNU_STACK header is missing"),
    ],
    "static": [
        ("h", r"Type:\s+EXEC ", "not a static executable: the ELF type is not EXEC"),
        ("d", r"There is no dynamic section in this file", "has a dynamic section"),
        ("l", r"GNU_RELRO", "no RELRO segment"),
        ("l", r"GNU_STACK[^\n]* RW  ", "the stack is executable, or the GNU_STACK header is missing"),
    ],
}


@pytest.mark.only("linux")
def test_linux_program_has_the_headers_of_its_link_mode(package, elf):
    assert package.platform.link in HEADERS, \
        f"{package.platform.name}: tests/release/test_programs.py knows no link mode {package.platform.link}"
    failures = [failure for part, pattern, failure in HEADERS[package.platform.link]
                if not re.search(pattern, elf[part])]
    assert not failures, failures


@pytest.mark.only("linux")
def test_linux_program_is_static_for_its_machine_and_kernel(package, elf):
    assert "INTERP" not in elf["l"], "has a program interpreter, so it needs the system's dynamic loader"
    assert not re.findall(r"Shared library: \[[^]]+\]", elf["d"]), "needs shared libraries"
    assert re.search(rf"Machine:\s+{package.platform.machine}\n", elf["h"])
    assert f"OS: Linux, ABI: {package.platform.kernel}" in elf["n"], \
        f"the ABI tag does not allow Linux {package.platform.kernel}"


def main_code(package, unstripped):
    name = "_main" if package.platform.windows else "main"
    code = run(package.platform.tools + "objdump", "-d", "--no-show-raw-insn",
               f"--disassemble={name}", str(unstripped))
    assert f"<{name}>:" in code, f"no main in {unstripped}"
    return code


# An instruction of main that goes to the stack protector's failure path,
# whatever the architecture calls its call (call, bl, brasl, jal, ...).
STACK_CHECK = re.compile(r"^\s*[0-9a-f]+:\s+\S+[^\n]*<_{0,3}__stack_chk_fail(?:@plt)?>", re.M)


@pytest.mark.parametrize("line", ["  401a2c:\tcall   401b40 <__stack_chk_fail>",
                                  "  4005f0:\tbl\t401230 <__stack_chk_fail>",
                                  "   10a4:\tbrasl\t%r14,1230 <__stack_chk_fail@plt>",
                                  "  4010e8:\tcall   4011c0 <___stack_chk_fail>"])
def test_the_stack_check_is_found_whatever_the_call_is_named(line):
    assert STACK_CHECK.search(line)


def test_main_has_the_stack_protector(package, unstripped):
    # main takes the address of a local, so -fstack-protector-strong guards it.
    assert STACK_CHECK.search(main_code(package, unstripped)), "main has no stack protector"


@pytest.mark.only("linux")
def test_main_starts_with_control_flow_protection(package, unstripped):
    platform = package.platform
    if not platform.control_flow:
        assert not platform.first_instruction, f"{platform.name}: a first instruction, but no flag to give it"
        pytest.skip(f"{platform.name}: its row gives the platform no control-flow protection")
    assert platform.first_instruction, f"{platform.name}: its row gives no first instruction for " \
                                       f"{platform.control_flow}: add it to packaging/platforms.json"
    assert re.search(rf"<main>:\n[^\n]*({platform.first_instruction})", main_code(package, unstripped)), \
        f"main does not start with {platform.first_instruction}"


@pytest.fixture(scope="session")
def pe(package):
    program = str(package.file("xyz.exe"))
    return (run(package.platform.tools + "objdump", "-p", program, TZ="UTC0"),
            run(package.platform.tools + "objdump", "-h", program))


@pytest.mark.only("windows")
def test_windows_program_is_a_vista_console_program_with_aslr_and_dep(pe):
    headers, sections = pe
    assert "file format pei-i386" in headers, "not a PE32 program for Intel 80386"
    assert re.search(r"Subsystem\s+0+3\s+\(Windows CUI\)", headers), "not a console program"
    imports = re.findall(r"DLL Name: (\S+)", headers)
    assert not [d for d in imports if re.match("libstdc|libgcc|libwinpthread|libssp", d)], \
        f"needs the compiler's runtime DLLs: {imports}"
    for field in ("OSystemVersion", "SubsystemVersion"):
        assert re.search(rf"Major{field}\s+6\n", headers) and re.search(rf"Minor{field}\s+0\n", headers), \
            f"the {field} fields do not declare Windows Vista (6.0)"
    characteristics = re.search(r"DllCharacteristics[^\n]*\n((\t+[A-Z_]+\n)*)", headers)[1]
    assert "DYNAMIC_BASE" in characteristics, "not marked DYNAMIC_BASE: no ASLR"
    assert "NX_COMPAT" in characteristics, "not marked NX_COMPAT: no DEP"
    # Windows moves an image only if it keeps its base relocations.
    file_characteristics = re.search(r"\nCharacteristics[^\n]*\n((\t[^\n]+\n)*)", headers)[1]
    assert "relocations stripped" not in file_characteristics and " .reloc " in sections, \
        "its base relocations are stripped, so ASLR cannot move it"


@pytest.fixture(scope="session")
def wine(tmp_path_factory):
    """The environment of a Wine prefix for the checks: the one that
    XYZ_CHECKS_WINEPREFIX names (CI's, kept between its runs of the
    checks), or one of their own; set up where it is new."""
    if not shutil.which("wine"):
        pytest.skip("no Wine here to run the Windows program: apt-get install wine wine32:i386")
    prefix = pathlib.Path(os.environ.get("XYZ_CHECKS_WINEPREFIX") or tmp_path_factory.mktemp("wine"))
    environment = {**os.environ, "WINEPREFIX": str(prefix), "WINEDEBUG": "-all"}
    if not (prefix / "system.reg").exists():
        subprocess.run(["wine", "wineboot", "--init"], env=environment, check=True, capture_output=True,
                       timeout=300)
    return environment


@pytest.mark.only("windows")
def test_windows_program_writes_its_line_and_runs_pause_alone(package, wine):
    """Its command is PAUSE and no other: under Wine, what it writes is its
    line and then what the command interpreter's PAUSE writes, run the
    same way with nothing more to read."""
    program = package.file(package.platform.program)
    run = subprocess.run(["wine", str(program)], input=b"1 2 3\n", capture_output=True, env=wine, timeout=120)
    pause = subprocess.run(["wine", "cmd", "/c", "PAUSE"], input=b"", capture_output=True, env=wine, timeout=120)
    assert b"Press any key" in pause.stdout, pause
    assert (run.returncode, run.stdout) == (0, b"0 0 0\r\n" + pause.stdout), run


@pytest.mark.only("windows")
def test_windows_program_imports_only_what_vista_has(pe):
    allowed = {line for line in (SOURCE_DIR / "tests" / "windows_imports.txt").read_text().splitlines()
               if line and not line.startswith("#")}
    dll = None
    for line in re.findall(r"DLL Name: [^\n]+|\n\t[0-9a-f]+\t +[0-9]+  [^\n]+", pe[0]):
        if line.startswith("DLL Name: "):
            dll = line[len("DLL Name: "):].upper()
        else:
            function = f"{dll} {line.rsplit('  ', 1)[-1]}"
            assert function in allowed, f"imports {function}, which is not on tests/windows_imports.txt"


@pytest.mark.only("windows")
def test_windows_program_carries_the_release_time(package, pe):
    # The packages' time: SOURCE_DATE_EPOCH where it is set, as in the build,
    # else the time that the SBOM gives.
    if "SOURCE_DATE_EPOCH" in os.environ:
        when = datetime.datetime.fromtimestamp(int(os.environ["SOURCE_DATE_EPOCH"]), datetime.timezone.utc)
    else:
        stamp = json.loads(package.sbom.read_text())["metadata"]["timestamp"]
        when = datetime.datetime.fromisoformat(stamp.replace("Z", "+00:00"))
    expected = when.strftime("%a %b %e %H:%M:%S %Y")
    assert re.search(rf"Time/Date\s+{expected}\n", pe[0]), f"its time stamp is not {expected}"


@pytest.mark.only("windows")
def test_the_build_folders_program_carries_the_same_time_as_the_packaged_one(package, pe, build_facts, request):
    """Two builds of one commit, in two folders, link the same xyz.exe."""
    built = pathlib.Path(request.config.getoption("--build-dir")) / "xyz.exe"
    stamp = re.compile(r"Time/Date\s+[^\n]+")
    headers = run(package.platform.tools + "objdump", "-p", str(built), TZ="UTC0")
    assert stamp.search(headers)[0] == stamp.search(pe[0])[0], f"{built} is stamped with another time"


def test_the_program_runs_on_the_oldest_cpu_that_the_readme_promises(package):
    """The x86-64 baseline (an Opteron of 2003: SSE2, no SSE3), ARMv8.0,
    ARMv7: a program built for a later CPU stops there with an illegal
    instruction."""
    platform = package.platform
    if "unchecked" in platform.oldest_cpu:
        pytest.skip(f"{platform.name}: no emulator here runs it on another CPU model: "
                    f"{platform.oldest_cpu['unchecked']}")
    assert set(platform.oldest_cpu) == {"emulator", "cpu"}, \
        f"{platform.name}: its row's oldest_cpu is neither an emulator and a CPU model nor why none: " \
        f"{platform.oldest_cpu}"
    emulator, cpu = list(platform.oldest_cpu["emulator"]), platform.oldest_cpu["cpu"]
    assert emulator and cpu, f"{platform.name}: its row's oldest_cpu names no emulator or CPU model"
    run = subprocess.run([*emulator, "-cpu", cpu, str(package.file(platform.program))], input="1 2 3\n",
                         capture_output=True, text=True, timeout=60, env={**os.environ, "PATH": "/usr/bin:/bin"})
    assert (run.returncode, run.stdout) == (0, "0 0 0\n"), f"on {cpu}: {run}"


@pytest.mark.only("linux")
def test_the_program_runs_on_no_cpu_that_the_readme_excludes(package):
    """Each CPU model that the row says the program does not serve stops it
    with the signal that the README's words describe, so that they stay
    true; a row with no such model has nothing to show."""
    platform = package.platform
    if not platform.refused_cpus:
        pytest.skip(f"{platform.name}: its row names no CPU model that it does not serve")
    assert platform.emulator, f"{platform.name}: CPU models to refuse, but no emulator to run them in"
    for refused in platform.refused_cpus:
        run = subprocess.run([*platform.emulator, "-cpu", refused["cpu"], str(package.file(platform.program))],
                             input="1 2 3\n", capture_output=True, text=True, timeout=60)
        assert run.returncode == -signal.Signals[refused["signal"]], \
            f"on {refused['cpu']} the program ended with {run.returncode}, not {refused['signal']}: {run}"


# What the manifest's assemblyIdentity calls each PE machine, as objdump
# names its file format.
MANIFEST_ARCHITECTURES = {"pei-i386": "x86", "pei-x86-64": "amd64"}


@pytest.mark.only("windows")
def test_windows_manifest_is_well_formed_and_for_the_programs_machine(package, pe):
    """The manifest resource as the loader reads it: XML that a strict
    parser takes (Windows refuses an exe whose manifest is not), for the
    architecture of the program's own PE machine."""
    data = package.file("xyz.exe").read_bytes()
    start = data.find(b"<?xml")
    end = data.find(b"</assembly>", start)
    assert start >= 0 and end > start, "xyz.exe holds no manifest"
    try:
        root = xml.etree.ElementTree.fromstring(data[start:end + len(b"</assembly>")])
    except xml.etree.ElementTree.ParseError as error:
        pytest.fail(f"the manifest is not well-formed XML: {error}")
    identity = root.find("{urn:schemas-microsoft-com:asm.v1}assemblyIdentity")
    assert identity is not None, "the manifest has no assemblyIdentity"
    machine = re.search(r"file format (\S+)", pe[0])[1]
    assert machine in MANIFEST_ARCHITECTURES, f"no manifest architecture is known for {machine}"
    assert identity.get("processorArchitecture") == MANIFEST_ARCHITECTURES[machine], \
        f"the manifest is for {identity.get('processorArchitecture')}, the program for {machine}"


@pytest.mark.only("windows")
def test_windows_version_resource_is_the_packages_version(package):
    """What Explorer shows of xyz.exe: the fixed file and product versions
    and the strings FileVersion and ProductVersion, read from the shipped
    bytes, are the package's version."""
    exe = package.file("xyz.exe").read_bytes()
    major, minor, patch = (int(n) for n in package.version.split("."))
    fixed = exe.find(b"\xbd\x04\xef\xfe")  # VS_FIXEDFILEINFO's signature
    assert fixed >= 0, "xyz.exe has no version resource"
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", exe, fixed + 8)
    expected = ((major << 16) | minor, patch << 16)
    assert (file_ms, file_ls) == expected and (product_ms, product_ls) == expected, \
        f"the fixed versions are {file_ms:#x}.{file_ls:#x} and {product_ms:#x}.{product_ls:#x}"
    strings = exe.decode("utf-16-le", "replace")
    for key, value in (("FileVersion", f"{package.version}.0"), ("ProductVersion", package.version)):
        found = re.search(key + "\x00+([^\x00]+)", strings)
        assert found and found[1] == value, f"{key} is {found[1] if found else None!r}, not {value}"


def test_the_shipped_program_is_the_builds_own_stripped(package, unstripped, tmp_path):
    """The package's program is this build's, as cpack strips it: the same
    bytes as the build's program through the platform's strip, at the
    packages' time (strip dates a PE program by SOURCE_DATE_EPOCH)."""
    copy = tmp_path / unstripped.name
    copy.write_bytes(unstripped.read_bytes())
    stamp = json.loads(package.sbom.read_text())["metadata"]["timestamp"]
    epoch = os.environ.get("SOURCE_DATE_EPOCH") or \
        str(int(datetime.datetime.fromisoformat(stamp.replace("Z", "+00:00")).timestamp()))
    subprocess.run([package.platform.tools + "strip", str(copy)], check=True,
                   env={**os.environ, "SOURCE_DATE_EPOCH": epoch})
    if package.platform.windows and package.signature.exists():
        # Signed, with the signature that ships beside the package.
        signed = tmp_path / f"signed-{copy.name}"
        subprocess.run(["osslsigncode", "attach-signature", "-sigin", str(package.signature), "-in", str(copy),
                        "-out", str(signed)], capture_output=True)
        copy = signed
    assert copy.read_bytes() == package.file(package.platform.program).read_bytes(), \
        f"the package's {package.platform.program} is not {unstripped}, stripped" + \
        (f" and signed with {package.signature.name}" if package.signature.exists() else "")
