# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The Debian packages that the Linux release programs are built against,
pinned in packaging/debian-lock.toml, fetched and verified, and unpacked
into a sysroot.

Every file is checked along the chain that Debian signs: the suite's
InRelease against the archive's keyring (gpgv); Packages and Sources by
the checksums that InRelease gives; each .deb and each source file by the
checksums that those give; last, each .deb by the lock's own SHA-256.
Downloads are kept in a folder and checked again on every use.

    /usr/bin/python3 -m debian_sysroot --lock L [--downloads D] fetch --architecture A --sysroot S
    /usr/bin/python3 -m debian_sysroot --lock L [--downloads D] sources --into DIR
    /usr/bin/python3 -m debian_sysroot --lock L update
    /usr/bin/python3 -m debian_sysroot --lock L verify
    /usr/bin/python3 -m debian_sysroot --lock L newer --table T [--sbom S]...

with tools/ on PYTHONPATH; --mirror (or XYZ_DEBIAN_MIRROR) names another
archive than Debian's own. `newer` reads the archive's newer versions of
the locked packages, and of the Debian packages that the SBOMs name, for
the CVEs that their changelogs name, which the VEX table T must answer.
"""

import c_locale

c_locale.use()
