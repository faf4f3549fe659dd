// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

// The sum and the cross product, compared bit for bit: each product is
// rounded to double before the difference, on every build.

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "xyz.h"

void PrintTo(const xyz &v, std::ostream *os)
{
    *os << std::hexfloat << '(' << v.x << ", " << v.y << ", " << v.z << ')' << std::defaultfloat;
}

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::uint64_t bits(double d)
{
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// The same bits, except that any NaN matches any NaN: which NaN an invalid
// operation makes is the target's own choice.
bool same(double expected, double got)
{
    return std::isnan(expected) ? std::isnan(got) : bits(expected) == bits(got);
}

::testing::AssertionResult same(const xyz &expected, const xyz &got)
{
    if (same(expected.x, got.x) && same(expected.y, got.y) && same(expected.z, got.z))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << ::testing::PrintToString(expected)
                                         << ", got " << ::testing::PrintToString(got);
}

// What decides the bits of a result besides the operands: the rounding mode
// and, on x86, the SSE unit's flush-to-zero and denormals-are-zero and the
// x87 unit's precision; on ARM the same bits of FPCR or FPSCR. The flags
// of exceptions raised so far are left out.
std::uint64_t fp_controls()
{
#if defined(__x86_64__) || defined(__i386__)
    std::uint16_t x87 = 0;
    __asm__ volatile("fnstcw %0" : "=m"(x87));
    return std::uint64_t{x87} << 32 | (_mm_getcsr() & ~0x3Fu);
#elif defined(__aarch64__)
    std::uint64_t fpcr = 0;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    return fpcr;
#elif defined(__arm__) && defined(__ARM_FP)
    std::uint32_t fpscr = 0;
    __asm__ volatile("vmrs %0, fpscr" : "=r"(fpscr));
    return fpscr & 0x07FF9F00u;
#else
    return static_cast<std::uint64_t>(std::fegetround());
#endif
}

// The controls of the default environment, FE_DFL_ENV.
std::uint64_t default_fp_controls_value()
{
    std::fenv_t now;
    std::fegetenv(&now);
    std::fesetenv(FE_DFL_ENV);
    const std::uint64_t controls = fp_controls();
    std::fesetenv(&now);
    return controls;
}

std::string shown_controls(std::uint64_t controls)
{
    std::ostringstream text;
    text << "0x" << std::hex << controls;
    return text.str();
}

std::string fp_controls_now() { return shown_controls(fp_controls()); }
std::string default_fp_controls() { return shown_controls(default_fp_controls_value()); }

// Before any test has run, in a process of its own: no code linked into
// the tests (a static initialiser, say) changed the defaults.
TEST(floating_point_environment, is_the_default_when_the_tests_start)
{
    EXPECT_EQ(fp_controls_now(), default_fp_controls());
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

enum class op { sum, cross };

struct arithmetic_case {
    const char *name;
    op apply;
    xyz a;
    xyz b;
    xyz expected;
};

class arithmetic : public ::testing::TestWithParam<arithmetic_case> {};

TEST_P(arithmetic, gives_the_exact_bits)
{
    arithmetic_case c = GetParam();

    const xyz got = c.apply == op::sum ? c.a + c.b : c.a * c.b;

    EXPECT_TRUE(same(c.expected, got));
}

INSTANTIATE_TEST_SUITE_P(
    cases, arithmetic,
    ::testing::Values(
        arithmetic_case{"sum", op::sum, {1, 2, 3}, {4, 5, 6}, {5, 7, 9}},
        arithmetic_case{"sum_rounds",
                        op::sum,
                        {0.1, 0.2, 1e16},
                        {0.2, 0.1, 1},
                        {0x1.3333333333334p-2, 0x1.3333333333334p-2, 1e16}},
        arithmetic_case{
            "sum_signed_zeros", op::sum, {-0.0, -0.0, 0.0}, {-0.0, 0.0, 0.0}, {-0.0, 0.0, 0.0}},
        arithmetic_case{"sum_infinities_and_overflow",
                        op::sum,
                        {inf, -inf, 1.5e308},
                        {1, -inf, 1.5e308},
                        {inf, -inf, inf}},
        arithmetic_case{"sum_nan", op::sum, {nan, inf, 0}, {1, -inf, 0}, {nan, nan, 0}},
        // Whole numbers past what a 32-bit int (Windows' long) holds, and
        // past 2^53, where a double holds every other one only: the sums
        // and products are a double's, whatever an integer type would give.
        arithmetic_case{"sum_whole_numbers_past_2_31_and_2_53",
                        op::sum,
                        {2147483647, 4294967295, 9007199254740991},
                        {1, 1, 2},
                        {2147483648, 4294967296, 9007199254740992}},
        arithmetic_case{"cross_whole_numbers_past_2_31",
                        op::cross,
                        {100000, 0, 0},
                        {0, 100000, 0},
                        {0, 0, 1e10}},
        arithmetic_case{"cross_whole_numbers_past_2_53",
                        op::cross,
                        {134217729, 0, 3e9},
                        {0, 134217729, 0},
                        {-4.02653187e17, 0, 18014398777917440}},
        arithmetic_case{"cross_x_y", op::cross, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        arithmetic_case{"cross_y_x", op::cross, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        arithmetic_case{"cross_123_456", op::cross, {1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
        // Here the formula's twice-rounded answer differs from the one that
        // fusing the first product of x or of y, or the second of z, gives;
        // catches_a_fused_product_in_each_component covers all six.
        arithmetic_case{"cross_rounds_each_product",
                        op::cross,
                        {0.1, 0.2, 0.3},
                        {0.4, 0.5, 0.6},
                        {-0x1.eb851eb851eb8p-6, 0x1.eb851eb851eb8p-5, -0x1.eb851eb851ebcp-6}},
        arithmetic_case{"cross_rounds_each_product_thirds",
                        op::cross,
                        {1.0 / 3, 2.0 / 3, 0.7},
                        {0.3, 1.1, 1.0 / 7},
                        {-0x1.597a647313fe1p-1, 0x1.4c8e627fc195bp-3, 0x1.5555555555557p-3}},
        arithmetic_case{
            "cross_signed_zeros", op::cross, {-0.0, 0.0, 1}, {1, 0.0, 0.0}, {0.0, 1, -0.0}},
        arithmetic_case{"cross_infinity", op::cross, {inf, 0, 0}, {0, 1, 0}, {0, nan, inf}},
        arithmetic_case{"cross_nan", op::cross, {nan, 1, 2}, {3, 4, 5}, {-3, nan, nan}},
        arithmetic_case{"cross_overflowing_products",
                        op::cross,
                        {1e200, 1e200, 1},
                        {1e200, 1e200, 1},
                        {0, 0, nan}}),
    [](const ::testing::TestParamInfo<arithmetic_case> &info) { return info.param.name; });

// Results worked out apart from this build: exact_reference.py computes each
// in rational arithmetic and rounds it once, as IEEE 754 says, when it
// writes the table. Sums that a twice-rounded addition gets wrong,
// subnormal operands and results, the edge of overflow, infinities and
// signed zeros, and random cases of a fixed seed.
TEST(arithmetic, gives_the_bits_of_exact_rounding_for_every_case_of_the_reference)
{
    const arithmetic_case exact_cases[] = {
#include "exact_cases.inc"
    };
    for (arithmetic_case c : exact_cases) {
        const xyz got = c.apply == op::sum ? c.a + c.b : c.a * c.b;
        EXPECT_TRUE(same(c.expected, got)) << c.name;
    }
    EXPECT_EQ(fp_controls_now(), default_fp_controls()) << "after the operators ran";
}

// A component is a*b - c*d. The formula rounds each product, then the
// difference: round(round(a*b) - round(c*d)). Fusing a product skips its
// rounding: round(a*b - round(c*d)), or round(round(a*b) - c*d), with that
// product exact, which is what std::fma computes (one rounding of the exact
// result). Here each of the six fused forms differs from the formula's, so
// a build that fuses any product of any component fails.
TEST(cross_product, catches_a_fused_product_in_each_component)
{
    xyz a(0.1, 0.2, 0.3);
    xyz b(0.4, 0.6, 0.7);
    const xyz got = a * b;
    struct component {
        const char *name;
        double got, a, b, c, d;
    };
    for (const component k :
         {component{"x", got.x, a.y, b.z, a.z, b.y}, component{"y", got.y, a.z, b.x, a.x, b.z},
          component{"z", got.z, a.x, b.y, a.y, b.x}}) {
        // Each product rounded once: an addend of -0 leaves it as it is.
        const double first = std::fma(k.a, k.b, -0.0);
        const double second = std::fma(k.c, k.d, -0.0);
        const double formula = first - second;
        EXPECT_EQ(bits(k.got), bits(formula)) << k.name << std::hexfloat << ": " << k.got;
        EXPECT_NE(bits(std::fma(k.a, k.b, -second)), bits(formula))
            << k.name << ": fusing its first product would not show here";
        EXPECT_NE(bits(std::fma(-k.c, k.d, first)), bits(formula))
            << k.name << ": fusing its second product would not show here";
    }
    // The same answer written out, which holds without the reasoning above.
    EXPECT_TRUE(same(xyz(-0x1.47ae147ae147cp-5, 0x1.999999999999ap-5, -0x1.47ae147ae1480p-6), got));
}

// The products of each vector round, so a fused multiply-add anywhere in
// the cross product would leave a rounding error instead of zero.
TEST(cross_product, of_a_vector_with_itself_is_positive_zero)
{
    for (xyz v : {xyz(0.1, 0.2, 0.3), xyz(1.0 / 3, 2.0 / 3, 1e-3), xyz(1 + 0x1p-27, 3, -7.5e-3)}) {
        EXPECT_TRUE(same(xyz(0, 0, 0), v * v)) << "for " << ::testing::PrintToString(v);
    }
}

TEST(cross_product, reversed_is_the_bitwise_negation)
{
    struct pair {
        xyz a, b;
    };
    for (pair p : {pair{{1, 2, 3}, {4, 5, 6}}, pair{{0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}},
                   pair{{1.0 / 3, 2.0 / 3, 0.7}, {0.3, 1.1, 1.0 / 7}},
                   pair{{1e-300, -3, 2.5e150}, {-7e-10, 1e150, 4}}}) {
        const xyz ab = p.a * p.b;
        const xyz ba = p.b * p.a;
        for (auto [forward, reversed] : {std::pair{ab.x, ba.x}, {ab.y, ba.y}, {ab.z, ba.z}}) {
            ASSERT_NE(forward, 0) << "the case needs nonzero components";
            EXPECT_EQ(bits(-forward), bits(reversed))
                << std::hexfloat << forward << " vs " << reversed;
        }
    }
}

TEST(sum, of_a_vector_with_itself_doubles_it_and_leaves_it_unchanged)
{
    for (const xyz &original : {xyz(0.1, -0.0, 1e308), xyz(-2.5, 0x1p-1074, -inf)}) {
        xyz v = original;
        const xyz twice = v + v;
        EXPECT_TRUE(same(xyz(2 * original.x, 2 * original.y, 2 * original.z), twice));
        EXPECT_TRUE(same(original, v));
    }
}

} // namespace
