// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

// Not a test of its own: calls each operator from code built without
// link-time optimisation, so that the calls stay calls. The inlining test
// looks for them here to show that its pattern finds a call where there is
// one.

#include "xyz.h"

int main()
{
    xyz a(1, 2, 3);
    xyz b(4, 5, 6);
    xyz sum = a + b;
    xyz cross = a * b;
    return static_cast<int>(sum.x + cross.x);
}
