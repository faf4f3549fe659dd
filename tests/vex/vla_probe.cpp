// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

// Not a test of its own: a program with a dynamically-sized local, which
// the program's own code may not have, compiled and linked as the release
// program is, so that the VEX test can show its code refuting the claim
// that the program's code has none.

#include <alloca.h>
#include <cstdio>

int main(int argc, char **)
{
    const auto size = static_cast<std::size_t>(argc) + 16;
    auto *text = static_cast<char *>(alloca(size));
    std::snprintf(text, size, "%d", argc);
    return text[0];
}
