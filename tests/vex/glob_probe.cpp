// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

// Not a test of its own: a program that calls glob, linked as the release
// program is, so that the VEX test can show its link refuting the claim
// that no program carries glob.

#include <glob.h>

int main(int argc, char **argv)
{
    glob_t found{};
    const int status = glob(argc > 1 ? argv[1] : "*", 0, nullptr, &found);
    globfree(&found);
    return status;
}
