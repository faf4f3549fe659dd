# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The generator's modules, importable by the tests beside them."""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools" / "third_party"))
