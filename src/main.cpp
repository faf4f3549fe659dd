// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

#include <cstdlib>
#include <iostream>

#include "xyz.h"

int main()
{
    // The program takes three numbers before it answers; their values are
    // not used.
    double ignored = 0;
    std::cin >> ignored;
    std::cin >> ignored;
    std::cin >> ignored;

    xyz origin(0, 0, 0);
    origin.disp();

    // Keeps a console window open on Windows; where there is no PAUSE
    // command the call fails, which is harmless here. (GCC does not take a
    // cast to void as using a warn_unused_result value.)
    [[maybe_unused]] const int pause_status = std::system("PAUSE");

    // Exiting 0 after a lost line would report failure as success.
    if (!std::cout.flush()) {
        std::cerr << "xyz: writing standard output failed\n";
        return 1;
    }
    return 0;
}
