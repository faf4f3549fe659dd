# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
