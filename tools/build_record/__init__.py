# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The build record of a release set, after Debian's .buildinfo: the source
commit, every Debian package of the build machine that took part in the
build with its version, the locked packages, and the checksum of every
file of the set. It holds no time of the build and no path of the build
machine, so that two builds of one commit give the same record.

    /usr/bin/python3 -m build_record write --set DIR --build DIR... --lock L --commit C
    /usr/bin/python3 -m build_record compare RECORD

`compare`, run on a machine before it builds, names each package whose
installed version differs from the record's, and exits 1 if any does.
"""

import c_locale

c_locale.use()
