# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Signs a finished release set elsewhere than where it was built, or
attaches a signed set's detached signatures to a rebuilt one (see
__main__)."""
