# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The tools that the release's Python runs (ld through the compiler, nm,
objdump, readelf, dpkg-deb, dpkg-query, gpgv, ...) write their messages in
the C locale, whatever the builder's: what they write is read as English
text, and a translated line would be read as something else."""

import os


def use():
    """Every child started from now on speaks C. LANGUAGE goes too: GNU
    gettext prefers it to LC_ALL wherever the locale is not plain C."""
    os.environ["LC_ALL"] = "C"
    os.environ.pop("LANGUAGE", None)
