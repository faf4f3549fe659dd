# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The apt repository of a release set: its Debian packages, the same
bytes, in pool/, indexed by apt-ftparchive for each architecture, with the
by-hash copies of each index, a Release file dated by the set's build
records, signed (InRelease and Release.gpg) with a release key at the
set's signing time, and xyz.sources, the deb822 source that users install.

    /usr/bin/python3 -m apt_repository make --set DIR --architectures "amd64 arm64" \\
        --keys KEYS [--key FINGERPRINT] [--url URL]

It writes DIR/apt, which must not exist: a repository is made whole, never
updated in place, so no InRelease can outlive the Release it signs.
"""

import c_locale

c_locale.use()
