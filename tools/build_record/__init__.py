# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The build records of a release set, one for each Debian architecture,
each a .buildinfo as deb-buildinfo(5) gives it and as dpkg-genbuildinfo
writes it for one host: the source and the binary package, the host's
architecture and the build machine's, the checksums of the host's files
(in the build machine's own record also those of no Debian architecture),
every Debian package of the build machine that took part with its
dependencies, as dpkg-genbuildinfo computes them, the build's taints as
dpkg's vendor hook gives them, SOURCE_DATE_EPOCH, and, under X- names,
the CMake settings that change a byte, the source commit and the host's
locked packages. It holds no path of the build machine and no time but
the packages' own, so that two builds of one commit on one machine give
the same records.

    /usr/bin/python3 -m build_record write --set DIR --build DIR... --lock L --commit C
    /usr/bin/python3 -m build_record compare RECORD [--setting NAME=VALUE...]

`compare`, run on a machine before it builds, names each package whose
installed version differs from the record's, and each setting given whose
value differs, and exits 1 if any does.
"""

import c_locale

c_locale.use()
