// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

// Not a test of its own: a program that links getopt, strtok_r and
// basename, whose sources in the C runtime carry licences of their own, so
// that the notices test can read its link map.

#include <cstring>

#include <getopt.h>
#include <libgen.h>

int main(int argc, char **argv)
{
    const int option = getopt(argc, argv, "x");
    char text[] = "a b";
    char *rest = nullptr;
    const char *word = strtok_r(text, " ", &rest);
    return option + (word != nullptr ? 1 : 0) + (basename(argv[0]) != nullptr ? 1 : 0);
}
