// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

#include "xyz.h"

#include <cfloat>
#include <cmath>

// The arithmetic here gives the same bits on every target and with every
// optimisation: each product is rounded to double, then the difference of
// two rounded products is rounded again.

// Excess precision (x87 code on 32-bit x86) would round twice and make the
// result depend on the target.
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "xyz.cpp needs double arithmetic in double precision: on 32-bit x86 use -msse2 -mfpmath=sse"
#endif

// MSVC sets FLT_EVAL_METHOD to 0 for SSE2 code (its default on 32-bit x86),
// 2 for /arch:IA32 and -1 for /fp:fast, so the guard above holds for it too.

// A fused multiply-add would skip the rounding of one product; then, for one,
// a vector crossed with itself is no longer exactly zero. MSVC has its own
// pragma, off by default only from Visual Studio 2022 on, and does not know
// the standard one in C++.
#if defined(_MSC_VER) && !defined(__clang__)
#pragma fp_contract(off)
#elif !defined(__GNUC__) || defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

namespace {

// x * y, rounded to double once and never fused with what uses it.
inline double product(double x, double y)
{
#if defined(__GNUC__) && !defined(__clang__) && defined(__FP_FAST_FMA)
    // GCC ignores the pragma above and fuses by default where the target has
    // FMA. An optimize attribute would stop it from inlining this code into
    // callers built with other options, and __builtin_assoc_barrier is lost
    // when the code is vectorised. A fused multiply-add of -0 is the rounded
    // product, bit for bit, in one instruction, and GCC does not fuse it on.
    return std::fma(x, y, -0.0);
#else
    return x * y;
#endif
}

} // namespace

xyz operator+(xyz &a, xyz &b) { return xyz(a.x + b.x, a.y + b.y, a.z + b.z); }

xyz operator*(xyz &a, xyz &b)
{
    return xyz(product(a.y, b.z) - product(a.z, b.y), product(a.z, b.x) - product(a.x, b.z),
               product(a.x, b.y) - product(a.y, b.x));
}
