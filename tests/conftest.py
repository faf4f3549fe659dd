# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Every Python test reads the tools it runs in the C locale, as the build
does."""

import c_locale

c_locale.use()
