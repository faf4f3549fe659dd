# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Signs a finished, unsigned release set, or attaches the detached
signatures of a signed one to it, writing the signed set into a new
folder: no build, no compiler and no network.

  sign    the Windows program with Authenticode (its signature beside the
          ZIP, <package>.exe.p7s), the apt repository (InRelease and
          Release.gpg) and SHA256SUMS (SHA256SUMS.asc) with the release
          key, whose secret key is in the gpg home that GNUPGHOME names
  attach  the same signatures, taken from a folder that holds them (a
          published signed set), each checked against the bytes it signs:
          the Authenticode chain in the .p7s, the keys of packaging/KEYS

What a signature changes follows it: the ZIP with the signed program, its
.sha256, its SBOM and VEX (hashes, serial numbers, links), the build
records' checksums and SHA256SUMS. Every step is deterministic, so the
same set, keys and time give the same bytes, and the release command
makes a signed set this same way."""

import argparse
import datetime
import hashlib
import json
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import uuid
import zipfile
import zlib

import release_keys.__main__ as release_keys

SUMS = release_keys.SUMS
SUITE_DIR = pathlib.PurePosixPath("apt/dists/stable")
PROGRAM = "xyz.exe"


class SetError(Exception):
    """A set, a key or a signature that this refuses: the message names
    the file and what is wrong."""


def run(*command, what):
    done = subprocess.run([str(c) for c in command], capture_output=True, text=True)
    if done.returncode != 0:
        raise SetError(f"{what}: {command[0]} {command[1]} failed: {(done.stdout + done.stderr).strip()[-800:]}")
    return done.stdout


def sha256(path):
    return hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()


def files_of(folder):
    """Every file of the set by its path, as SHA256SUMS lists them."""
    return sorted(p.relative_to(folder).as_posix() for p in folder.rglob("*") if p.is_file())


def sums_text(folder):
    return "".join(f"{sha256(folder / name)}  {name}\n" for name in files_of(folder) if name != SUMS)


def check_unsigned(folder, version):
    """The set is whole, as its SHA256SUMS says, of this version, not
    signed yet, and has the xyz.sources that a signed repository is
    installed by."""
    sums = folder / SUMS
    if not sums.is_file():
        raise SetError(f"{folder}: no {SUMS}: not a release set")
    signed = [name for name in files_of(folder)
              if name in (f"{SUMS}.asc", str(SUITE_DIR / "InRelease"), str(SUITE_DIR / "Release.gpg"))
              or name.endswith(".exe.p7s")]
    if signed:
        raise SetError(f"{folder}: already signed: it has {', '.join(signed)}")
    if sums.read_text() != sums_text(folder):
        listed = dict(reversed(line.split("  ", 1)) for line in sums.read_text().splitlines())
        found = {name: sha256(folder / name) for name in files_of(folder) if name != SUMS}
        wrong = sorted(n for n in set(listed) | set(found) if listed.get(n) != found.get(n))
        raise SetError(f"{folder}: {SUMS} does not check: {', '.join(wrong[:5]) or 'its order or format'}")
    versions = {m[1] for name in files_of(folder) if (m := re.fullmatch(r"xyz-([0-9.]+)-[^/]+\.(?:tar\.gz|zip)",
                                                                          name))}
    if versions != {version}:
        raise SetError(f"{folder}: a set of version {', '.join(sorted(versions)) or 'none'}, but this checkout "
                       f"is version {version}")
    if not (folder / "apt" / "xyz.sources").is_file():
        raise SetError(f"{folder}: its apt repository has no xyz.sources: a signed set is published, so it is "
                       f"made with -DAPT_URL")
    zips = sorted(folder.glob("xyz-*.zip"))
    if len(zips) != 1:
        raise SetError(f"{folder}: {len(zips)} Windows packages, not one")
    return zips[0]


# --- the ZIP, with one member's data replaced -------------------------------

LOCAL = struct.Struct("<IHHHHHIIIHH")
CENTRAL = struct.Struct("<IHHHHHHIIIHHHHHII")
END = struct.Struct("<IHHHHIIH")


def with_member(data, name, content):
    """The ZIP `data` with the member `name` holding `content`: every
    other byte of every header as it was, the member deflated as
    libarchive deflates (zlib's default level), and the sizes, checksum
    and offsets that follow from it."""
    end_at = data.rindex(b"PK\x05\x06")
    end = list(END.unpack_from(data, end_at))
    entries, at = [], end[6]
    for _ in range(end[4]):
        header = list(CENTRAL.unpack_from(data, at))
        length = CENTRAL.size + header[10] + header[11] + header[12]
        entries.append((header, data[at + CENTRAL.size:at + length]))
        at += length
    out, central = bytearray(), bytearray()
    found = False
    for header, tail in entries:
        member = tail[:header[10]].decode("utf-8")
        local_at = header[16]
        local = list(LOCAL.unpack_from(data, local_at))
        if local[2] & 0x08 or local[3] != 8:
            raise SetError(f"{member}: a ZIP member with a data descriptor or not deflated, which this does not "
                           f"rewrite")
        start = local_at + LOCAL.size + local[9] + local[10]
        body = data[start:start + header[8]]
        extra = data[local_at + LOCAL.size:start]
        if member == name:
            found = True
            packer = zlib.compressobj(6, zlib.DEFLATED, -15, 8)
            body = packer.compress(content) + packer.flush()
            crc = zlib.crc32(content)
            local[6:9] = [crc, len(body), len(content)]
            header[7:10] = [crc, len(body), len(content)]
        header[16] = len(out)
        out += LOCAL.pack(*local) + extra + body
        central += CENTRAL.pack(*header) + tail
    if not found:
        raise SetError(f"no member {name} in the ZIP")
    end[5], end[6] = len(central), len(out)
    return bytes(out + central + END.pack(*end) + data[end_at + END.size:])


def member_named(zip_path, name):
    with zipfile.ZipFile(zip_path) as archive:
        [member] = [m for m in archive.namelist() if m.rsplit("/", 1)[-1] == name] or [None]
        if member is None:
            raise SetError(f"{zip_path.name}: no {name} in it")
        return member, archive.read(member)


# --- what follows the signed program --------------------------------------

def hashes_of(data):
    return {"SHA-256": hashlib.sha256(data).hexdigest(), "SHA-512": hashlib.sha512(data).hexdigest()}


def replaced_hashes(node, changes):
    """The JSON `node` with each hash of `changes` ({old: new}) replaced."""
    if isinstance(node, dict):
        if set(node) == {"alg", "content"} and node["content"] in changes:
            return {"alg": node["alg"], "content": changes[node["content"]]}
        return {k: replaced_hashes(v, changes) for k, v in node.items()}
    if isinstance(node, list):
        return [replaced_hashes(v, changes) for v in node]
    return node


def with_serial_number(bom):
    """As the SBOM writer gives it: derived from the content."""
    bom = {k: v for k, v in bom.items() if k != "serialNumber"}
    bom["serialNumber"] = "urn:uuid:" + str(uuid.uuid5(uuid.NAMESPACE_URL, json.dumps(bom, sort_keys=True)))
    return bom


def write_bom(path, bom):
    path.write_text(json.dumps(bom, indent=2, ensure_ascii=False) + "\n", encoding="utf-8")


def follow_the_program(folder, zip_path, old_zip, new_zip, old_program, new_program):
    """The ZIP's .sha256, SBOM and VEX, for the ZIP's new bytes."""
    (folder / f"{zip_path.name}.sha256").write_text(f"{hashlib.sha256(new_zip).hexdigest()}  {zip_path.name}\n")
    changes = {}
    for old, new in ((old_zip, new_zip), (old_program, new_program)):
        for alg, digest in hashes_of(old).items():
            changes[digest] = hashes_of(new)[alg]
    top = zip_path.name.removesuffix(".zip")
    sbom_path, vex_path = folder / f"{top}.cdx.json", folder / f"{top}.vex.cdx.json"
    sbom = json.loads(sbom_path.read_text(encoding="utf-8"))
    signed = with_serial_number(replaced_hashes(sbom, changes))
    write_bom(sbom_path, signed)
    old_link = sbom["serialNumber"].replace("urn:uuid:", "urn:cdx:")
    new_link = signed["serialNumber"].replace("urn:uuid:", "urn:cdx:")
    vex_text = vex_path.read_text(encoding="utf-8").replace(old_link, new_link)
    write_bom(vex_path, with_serial_number(replaced_hashes(json.loads(vex_text), changes)))


def follow_in_the_records(folder, names):
    """Each build record's checksum lines of the files `names`, for their
    new bytes."""
    lengths = {32: hashlib.md5, 40: hashlib.sha1, 64: hashlib.sha256}
    for record in sorted(folder.glob("*.buildinfo")):
        text = record.read_text()
        for name in names:
            data = (folder / name).read_bytes()
            text = re.sub(rf"^ ([0-9a-f]+) [0-9]+ {re.escape(name)}$",
                          lambda m: f" {lengths[len(m[1])](data).hexdigest()} {len(data)} {name}", text, flags=re.M)
        record.write_text(text)


# --- the Authenticode signature --------------------------------------------

def authenticode_time(folder, cert):
    """The set's time, or the certificate's start where later: a
    signature made before its certificate was valid does not verify."""
    start = run("openssl", "x509", "-in", cert, "-noout", "-startdate", "-dateopt", "iso_8601", what=cert)
    start = re.fullmatch(r"notBefore=([0-9-]+) ([0-9:]+)Z\n", start)
    begins = datetime.datetime.fromisoformat(f"{start[1]}T{start[2]}+00:00").timestamp()
    return max(release_keys.set_time(folder), int(begins))


def signed_program(folder, unsigned, scratch, key, cert, timestamp_url=None):
    """The program signed at the set's time (RSA signatures of the same
    bytes at the same time are the same), and its signature alone; with
    `timestamp_url`, countersigned by that RFC 3161 server, which makes
    each signing another."""
    signed = scratch / "signed.exe"
    stamp = ["-ts", timestamp_url] if timestamp_url else []
    run("osslsigncode", "sign", "-certs", cert, "-key", key, "-h", "sha256", "-time",
        authenticode_time(folder, cert), *stamp, "-in", unsigned, "-out", signed, what=PROGRAM)
    run("osslsigncode", "verify", "-CAfile", cert, "-in", signed, what=f"{PROGRAM} signed with {cert}")
    signature = scratch / "program.p7s"
    run("osslsigncode", "extract-signature", "-in", signed, "-out", signature, what=PROGRAM)
    return signed.read_bytes(), signature.read_bytes()


def attached_program(unsigned, scratch, signature):
    """The program with the signature attached, verified against the
    certificate chain that the signature itself carries."""
    chain = scratch / "chain.pem"
    run("openssl", "pkcs7", "-inform", "DER", "-in", signature, "-print_certs", "-out", chain, what=signature.name)
    signed = scratch / "signed.exe"
    done = subprocess.run(["osslsigncode", "attach-signature", "-sigin", str(signature), "-in", str(unsigned),
                           "-out", str(signed), "-CAfile", str(chain)], capture_output=True, text=True)
    if done.returncode != 0 or "Signature verification: ok" not in done.stdout:
        said = [line.strip() for line in (done.stdout + done.stderr).splitlines()
                if "MISMATCH" in line or "failed" in line.lower()]
        raise SetError(f"{signature.name}: not a signature of this set's {PROGRAM}: "
                       f"{'; '.join(said) or (done.stdout + done.stderr).strip()[-300:]}")
    return signed.read_bytes(), signature.read_bytes()


# --- the two ways --------------------------------------------------------------

def make_signed(source, out, version, keys, sign_program, sign_file):
    """`out`, the signed set of the unsigned `source`: `sign_program`
    gives the signed program and its signature from the unsigned one;
    `sign_file(root, file, signature, clear)` writes (or takes) and checks
    a release key's signature of a file, each given by its path in the set
    being made in `root`."""
    zip_path = check_unsigned(source, version)
    if out.exists() and (not out.is_dir() or any(out.iterdir())):
        raise SetError(f"{out}: not an empty folder: a signed set is written into a new one")
    out.parent.mkdir(parents=True, exist_ok=True)
    # Made beside `out` and moved there whole once every signature checks:
    # a refusal leaves nothing written.
    with tempfile.TemporaryDirectory(dir=out.parent, prefix=f".{out.name}.") as work:
        work = pathlib.Path(work)
        made = work / "set"
        member, unsigned = member_named(zip_path, PROGRAM)
        (work / "unsigned.exe").write_bytes(unsigned)
        program, signature = sign_program(work / "unsigned.exe", work)
        old_zip = zip_path.read_bytes()
        new_zip = with_member(old_zip, member, program)
        shutil.copytree(source, made)
        top = zip_path.name.removesuffix(".zip")
        (made / zip_path.name).write_bytes(new_zip)
        (made / f"{top}.exe.p7s").write_bytes(signature)
        follow_the_program(made, made / zip_path.name, old_zip, new_zip, unsigned, program)
        follow_in_the_records(made, [zip_path.name, f"{zip_path.name}.sha256", f"{top}.cdx.json",
                                     f"{top}.vex.cdx.json"])
        add_to_record(made, f"{top}.exe.p7s", zip_path.name)
        release = SUITE_DIR / "Release"
        sign_file(made, release, SUITE_DIR / "Release.gpg", False)
        sign_file(made, release, SUITE_DIR / "InRelease", True)
        (made / SUMS).write_text(sums_text(made))
        sign_file(made, pathlib.PurePosixPath(SUMS), pathlib.PurePosixPath(f"{SUMS}.asc"), False)
        if out.exists():
            out.rmdir()
        made.rename(out)


def add_to_record(folder, name, beside):
    """The signature's checksum lines, in the record that lists the file
    it is beside, in the order the record tool gives: by name."""
    data = (folder / name).read_bytes()
    for record in sorted(folder.glob("*.buildinfo")):
        text = record.read_text()
        if not re.search(rf" {re.escape(beside)}$", text, re.M):
            continue
        for field, algorithm in (("Checksums-Md5", hashlib.md5), ("Checksums-Sha1", hashlib.sha1),
                                 ("Checksums-Sha256", hashlib.sha256)):
            block = re.search(rf"^{field}:\n((?: .*\n)+)", text, re.M)
            lines = block[1].splitlines(keepends=True) + [f" {algorithm(data).hexdigest()} {len(data)} {name}\n"]
            lines.sort(key=lambda line: line.rsplit(" ", 1)[1])
            text = text[:block.start(1)] + "".join(lines) + text[block.end(1):]
        record.write_text(text)


def main(argv):
    parser = argparse.ArgumentParser(prog="sign_set", description=__doc__.split("\n")[0])
    parser.add_argument("--set", required=True, type=pathlib.Path, help="the unsigned set")
    parser.add_argument("--out", required=True, type=pathlib.Path, help="where the signed set is written")
    parser.add_argument("--version", required=True, help="the checkout's version, which the set must be of")
    parser.add_argument("--keys", required=True, help="the key file, packaging/KEYS")
    parser.add_argument("--check-only", action="store_true",
                        help="check the set, its version and the keys or signatures, and write nothing")
    commands = parser.add_subparsers(dest="command", required=True)
    s = commands.add_parser("sign", help="sign it with the release key and the Authenticode key")
    s.add_argument("--key", required=True, help="the release key's fingerprint")
    s.add_argument("--authenticode-key", required=True, type=pathlib.Path)
    s.add_argument("--authenticode-cert", required=True, type=pathlib.Path)
    s.add_argument("--timestamp-url", help="an RFC 3161 server that countersigns the Authenticode signature")
    a = commands.add_parser("attach", help="attach the signatures of a signed set")
    a.add_argument("--signatures", required=True, type=pathlib.Path)
    args = parser.parse_args(argv)
    try:
        if args.command == "sign":
            key = release_keys.usable(args.keys, args.key)
            for path in (args.authenticode_key, args.authenticode_cert):
                if not path.is_file():
                    raise SetError(f"{path}: no such file")
            when = release_keys.signing_time(args.set, key)

            def sign_file(root, file, signature, clear):
                release_keys.sign(args.keys, args.key, root / file, root / signature, when, clear=clear)
                check(root, file, signature, clear)

            def sign_program(unsigned, scratch):
                return signed_program(args.set, unsigned, scratch, args.authenticode_key, args.authenticode_cert,
                                      args.timestamp_url)
        else:
            def sign_file(root, file, signature, clear):
                given = args.signatures / signature
                if not given.is_file():
                    raise SetError(f"{args.signatures}: no {signature} to attach")
                shutil.copyfile(given, root / signature)
                check(root, file, signature, clear)

            def sign_program(unsigned, scratch):
                [given] = sorted(args.signatures.glob("xyz-*.exe.p7s")) or [None]
                if given is None:
                    raise SetError(f"{args.signatures}: no <package>.exe.p7s to attach")
                return attached_program(unsigned, scratch, given)

        def check(root, file, signature, clear):
            try:
                if clear:
                    release_keys.verify_clearsigned(args.keys, root / signature, root / file)
                else:
                    release_keys.verify(args.keys, root / file, root / signature)
            except release_keys.SigningError as error:
                raise SetError(f"{signature}: not a signature of this set's {file} by a release key: "
                               f"{str(error).split(': ', 1)[-1]}") from None

        if args.check_only:
            check_unsigned(args.set, args.version)
            if args.command == "attach" and not (args.signatures / f"{SUMS}.asc").is_file():
                raise SetError(f"{args.signatures}: no {SUMS}.asc: not a signed set")
            print(f"{args.set}: may be signed ({args.command})")
            return 0
        make_signed(args.set, args.out, args.version, args.keys, sign_program, sign_file)
    except (SetError, release_keys.SigningError, OSError) as error:
        print(f"sign_set {args.command}: {error}", file=sys.stderr)
        return 1
    print(f"{args.out}: signed ({args.command})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
