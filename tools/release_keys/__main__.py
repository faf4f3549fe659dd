# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Lists, checks, signs with and verifies against the release keys (see the
package's docstring)."""

import argparse
import dataclasses
import datetime
import pathlib
import subprocess
import sys
import tempfile
import time

from debian import deb822

SUMS = "SHA256SUMS"


class SigningError(Exception):
    """A key that may not sign, or a signature that does not verify: the
    message names the key or the file and what was found."""


@dataclasses.dataclass(frozen=True)
class Key:
    fingerprint: str
    owner: str
    created: int
    expires: int  # 0: never
    revoked: bool
    # The fingerprints of the key and of its subkeys that may sign, with
    # the time each was made.
    signers: tuple

    def fault(self, now):
        """Why the key may not sign now, or ""."""
        if self.revoked:
            return "it is revoked"
        if self.expires and self.expires <= now:
            return f"it expired on {day(self.expires)}"
        if not self.signers:
            return "it has no key that may sign"
        return ""


def day(epoch):
    return datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime("%Y-%m-%d")


def gpg(*args, home, **kwargs):
    return subprocess.run(["gpg", "--batch", "--no-tty", "--homedir", str(home), *args], capture_output=True,
                          **kwargs)


def keys_in(path):
    """The keys of the key file, as gpg reads it, without importing it."""
    with tempfile.TemporaryDirectory() as home:
        listed = gpg("--with-colons", "--show-keys", str(path), home=home, text=True)
    if listed.returncode != 0 and "no valid OpenPGP data" not in listed.stderr:
        raise SigningError(f"{path}: gpg cannot read it: {listed.stderr.strip()}")
    keys, current = [], None
    for line in listed.stdout.splitlines():
        fields = line.split(":")
        if fields[0] == "pub":
            current = {"validity": fields[1], "created": int(fields[5]), "expires": int(fields[6] or 0),
                       "capabilities": fields[11], "signers": [], "owner": "", "fingerprint": "",
                       "last": "pub"}
            keys.append(current)
        elif fields[0] == "sub" and current:
            current["last"] = ("sub", fields[1], int(fields[5]), int(fields[6] or 0), fields[11])
        elif fields[0] == "fpr" and current:
            last = current["last"]
            if last == "pub":
                current["fingerprint"] = fields[9]
                if "s" in current["capabilities"]:
                    current["signers"].append((fields[9], current["created"]))
            elif "s" in last[4] and last[1] not in ("r", "e") and not (last[3] and last[3] <= time.time()):
                current["signers"].append((fields[9], last[2]))
        elif fields[0] == "uid" and current and not current["owner"]:
            current["owner"] = fields[9]
    return [Key(k["fingerprint"], k["owner"], k["created"], k["expires"], k["validity"] == "r",
                tuple(k["signers"])) for k in keys]


def usable(path, fingerprint):
    """The key of the file with this fingerprint (its own or a subkey's),
    which may sign now."""
    for key in keys_in(path):
        if fingerprint.upper().replace(" ", "") in (key.fingerprint, *(s for s, _ in key.signers)):
            fault = key.fault(time.time())
            if fault:
                raise SigningError(f"{fingerprint}: {key.owner}'s key may not sign a release: {fault}")
            return key
    raise SigningError(f"{fingerprint}: no key of {path} has this fingerprint: a release is signed only by a key "
                    f"that the repository's key file holds")


def keyring(path, into):
    """The key file as a keyring that gpgv reads: its armour taken off, as
    the README tells users to."""
    ring = pathlib.Path(into) / "keyring.gpg"
    with open(path, "rb") as armoured, open(ring, "wb") as out:
        made = subprocess.run(["gpg", "--batch", "--dearmor"], stdin=armoured, stdout=out, stderr=subprocess.PIPE)
    if made.returncode != 0:
        raise SigningError(f"{path}: gpg --dearmor cannot read it: {made.stderr.decode(errors='replace').strip()}")
    return ring


def verify(path, file, signature):
    """The fingerprint of the key that made `signature` of `file`, one of
    the file's keys, usable now; gpgv and sqv must both say so."""
    keys = keys_in(path)
    with tempfile.TemporaryDirectory() as scratch:
        ring = keyring(path, scratch)
        checked = subprocess.run(["gpgv", "--status-fd", "1", "--keyring", str(ring), str(signature), str(file)],
                                 capture_output=True, text=True)
        status = [line.split()[1:] for line in checked.stdout.splitlines() if line.startswith("[GNUPG:] ")]
        found = [s[1] for s in status if s[0] == "VALIDSIG"]
        late = [s[0] for s in status if s[0] in ("EXPKEYSIG", "REVKEYSIG", "EXPSIG")]
        if found and late:
            raise SigningError(f"{signature}: the signature of {file} is by a key that may not sign now "
                               f"(gpgv: {', '.join(late)})")
        if checked.returncode != 0 or not any(s[0] == "GOODSIG" for s in status) or not found:
            said = checked.stderr.strip().splitlines()
            raise SigningError(f"{signature}: not a good signature of {file} by a key of {path} (gpgv: "
                               f"{said[-1] if said else checked.returncode})")
        second = subprocess.run(["sqv", "--keyring", str(path), str(signature), str(file)], capture_output=True,
                                text=True)
        if second.returncode != 0:
            raise SigningError(f"{signature}: sqv does not take the signature of {file} by a key of {path}: "
                            f"{second.stderr.strip()}")
    signer = found[0]
    key = next((k for k in keys if signer in (k.fingerprint, *(s for s, _ in k.signers))), None)
    if key is None:
        raise SigningError(f"{signature}: made by {signer}, which is no key of {path}")
    return key


def set_time(folder):
    """The set's time: the Build-Date of its build records, which is the
    commit's time."""
    dates = {deb822.BuildInfo(p.read_text())["Build-Date"] for p in sorted(folder.glob("*.buildinfo"))}
    if len(dates) != 1:
        raise SigningError(f"{folder}: the build records give {len(dates)} build dates, not one")
    return int(deb822.BuildInfo(f"Build-Date: {dates.pop()}\n").get_build_date().timestamp())


def signing_time(folder, key):
    """The set's time, or the time the newest key that may sign was made
    where that is later: gpg signs at no time before a key was made, and
    the same set and key give the same time."""
    return max(set_time(folder), *(created for _, created in key.signers))


def sign(keys, fingerprint, file, out, when, clear=False):
    """Writes `out`, a signature of `file` made at `when` by the key of the
    key file with this fingerprint: detached, or with `clear`, the file's
    text signed in the clear around it (apt's InRelease). The key's
    signatures are deterministic (Ed25519, or RSA's PKCS #1 v1.5), so the
    same file, key and time give the same bytes."""
    key = usable(keys, fingerprint)
    made = subprocess.run(["gpg", "--batch", "--no-tty", "--yes", "--faked-system-time", f"{when}!",
                           "--local-user", f"{fingerprint}!" if fingerprint != key.fingerprint else key.fingerprint,
                           "--digest-algo", "SHA512", "--armor", "--clearsign" if clear else "--detach-sign",
                           "--output", str(out), str(file)], capture_output=True, text=True)
    if made.returncode != 0:
        raise SigningError(f"{file}: gpg could not sign it with {fingerprint} (is its secret key in the gpg "
                           f"home that GNUPGHOME names?): {made.stderr.strip()}")
    return key


def verify_clearsigned(path, signed, text):
    """The key that signed `signed` in the clear, as `verify` checks it,
    whose signed text must be the bytes of `text`."""
    with tempfile.TemporaryDirectory() as scratch:
        ring = keyring(path, scratch)
        inner = pathlib.Path(scratch) / "signed-text"
        taken = subprocess.run(["gpgv", "--keyring", str(ring), "--output", str(inner), str(signed)],
                               capture_output=True, text=True)
        if taken.returncode != 0:
            said = taken.stderr.strip().splitlines()
            raise SigningError(f"{signed}: not a good signature by a key of {path} (gpgv: "
                               f"{said[-1] if said else taken.returncode})")
        if inner.read_bytes() != pathlib.Path(text).read_bytes():
            raise SigningError(f"{signed}: the text it signs is not {text}")
        # The same check as a detached signature, by gpgv and sqv both: of
        # the text without the line end that the signature block follows,
        # which a text signed in the clear does not sign.
        detached = pathlib.Path(scratch) / "signature.asc"
        detached.write_text(detached_of(pathlib.Path(signed).read_text()))
        hashed = pathlib.Path(scratch) / "hashed-text"
        hashed.write_bytes(inner.read_bytes().removesuffix(b"\n"))
        return verify(path, hashed, detached)


def detached_of(clearsigned):
    """The signature block of a text signed in the clear, as a detached
    signature of its text."""
    start = clearsigned.find("-----BEGIN PGP SIGNATURE-----")
    if start < 0:
        raise SigningError("not a text signed in the clear: no signature block")
    return clearsigned[start:]


def sign_command(args):
    folder = pathlib.Path(args.set)
    when = signing_time(folder, usable(args.keys, args.key))
    out = folder / f"{SUMS}.asc"
    sign(args.keys, args.key, folder / SUMS, out, when)
    signer = verify(args.keys, folder / SUMS, out)
    print(f"{out}: signed by {signer.owner}, {signer.fingerprint}, at {when}")


# The README's table of release keys, and what it says with none.
TABLE_HEAD = "| fingerprint | owner | made | expires |\n| --- | --- | --- | --- |\n"
NO_KEY_YET = "No release key yet: no release has been signed. "


def readme_rows(keys):
    return "".join(f"| `{k.fingerprint}` | {k.owner} | {day(k.created)} | "
                   f"{day(k.expires) if k.expires else 'never'} |\n" for k in keys)


def add_command(args):
    """The key of the gpg home that GNUPGHOME names, its public part,
    appended to the key file, and its row to the README's table: a key
    that may sign, and that the file does not hold yet."""
    path = pathlib.Path(args.keys)
    if any(args.key.upper() in (k.fingerprint, *(s for s, _ in k.signers)) for k in keys_in(path)):
        raise SigningError(f"{args.key}: {path} holds it already")
    exported = subprocess.run(["gpg", "--batch", "--armor", "--export", args.key], capture_output=True, text=True)
    if exported.returncode != 0 or "BEGIN PGP PUBLIC KEY BLOCK" not in exported.stdout:
        raise SigningError(f"{args.key}: gpg exports no such key from the gpg home that GNUPGHOME names")
    with tempfile.TemporaryDirectory() as scratch:
        candidate = pathlib.Path(scratch) / "KEYS"
        candidate.write_text(path.read_text() + exported.stdout)
        usable(candidate, args.key)
        keys = keys_in(candidate)
    readme = pathlib.Path(args.readme)
    text = readme.read_text()
    start = text.index(TABLE_HEAD) + len(TABLE_HEAD)
    end = text.index("\n\n", start - 1)
    text = text[:start] + readme_rows(keys).rstrip("\n") + text[end:]
    readme.write_text(text.replace(NO_KEY_YET, ""))
    path.write_text(path.read_text() + exported.stdout)
    print(f"{args.key}: added to {path} and to the table of {readme}")


def main(argv):
    parser = argparse.ArgumentParser(prog="release_keys", description=__doc__.split("\n")[0])
    parser.add_argument("--keys", required=True, help="the key file, packaging/KEYS")
    commands = parser.add_subparsers(dest="command", required=True)
    commands.add_parser("list", help="each key's fingerprint, owner, creation and expiry")
    c = commands.add_parser("check", help="whether the key may sign a release now")
    c.add_argument("--key", required=True)
    s = commands.add_parser("sign", help="sign a release set's SHA256SUMS")
    s.add_argument("--key", required=True)
    s.add_argument("--set", required=True)
    a = commands.add_parser("add", help="add a key of the gpg home to the key file and the README's table")
    a.add_argument("--key", required=True)
    a.add_argument("--readme", default="README.md")
    v = commands.add_parser("verify", help="verify a detached signature")
    v.add_argument("file")
    v.add_argument("signature")
    c = commands.add_parser("verify-clearsigned", help="verify a text signed in the clear (InRelease)")
    c.add_argument("signed")
    c.add_argument("text", help="the file whose bytes it must sign (Release)")
    args = parser.parse_args(argv)
    try:
        if args.command == "list":
            for key in keys_in(args.keys):
                print(f"{key.fingerprint}  {key.owner}  made {day(key.created)}, "
                      f"{'expires ' + day(key.expires) if key.expires else 'no expiry'}"
                      f"{', revoked' if key.revoked else ''}")
        elif args.command == "check":
            key = usable(args.keys, args.key)
            print(f"{args.key}: {key.owner}'s key may sign a release")
        elif args.command == "sign":
            sign_command(args)
        elif args.command == "add":
            add_command(args)
        elif args.command == "verify-clearsigned":
            key = verify_clearsigned(args.keys, args.signed, args.text)
            print(f"{args.signed}: {args.text}, signed in the clear by {key.owner}, {key.fingerprint}")
        else:
            key = verify(args.keys, args.file, args.signature)
            print(f"{args.signature}: a good signature of {args.file} by {key.owner}, {key.fingerprint}")
    except (SigningError, OSError, ValueError) as error:
        print(f"release_keys {args.command}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
