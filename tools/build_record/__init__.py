# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The build record of a release set, a .buildinfo as deb-buildinfo(5)
gives it: the source and the binary package, the architectures of the
Debian packages, the checksums of every file of the set, every Debian
package of the build machine that took part with its dependencies, as
dpkg-genbuildinfo computes them, the settings that change a byte, and,
under X- names, the source commit and the locked packages. It holds no
time of the build and no path of the build machine, so that two builds of
one commit give the same record.

    /usr/bin/python3 -m build_record write --set DIR --build DIR... --lock L --commit C
    /usr/bin/python3 -m build_record compare RECORD [--setting NAME=VALUE...]

`compare`, run on a machine before it builds, names each package whose
installed version differs from the record's, and each setting given whose
value differs, and exits 1 if any does.
"""

import c_locale

c_locale.use()
