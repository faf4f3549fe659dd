// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

#include <iomanip>
#include <ios>
#include <iostream>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "xyz.h"

namespace {

// Stands in for std::cout's buffer, recording what is written and whether
// anyone flushed it.
class recording_buffer : public std::stringbuf {
  public:
    int flushes = 0;

  protected:
    int sync() override
    {
        ++flushes;
        return std::stringbuf::sync();
    }
};

class disp_output : public ::testing::Test {
  protected:
    // std::cout's format state too is the test's own, and given back.
    void SetUp() override
    {
        saved_ = std::cout.rdbuf(&buffer_);
        saved_format_.copyfmt(std::cout);
    }
    void TearDown() override
    {
        std::cout.copyfmt(saved_format_);
        std::cout.rdbuf(saved_);
    }
    std::string written() const { return buffer_.str(); }
    void clear_written() { buffer_.str(""); }
    int flushes() const { return buffer_.flushes; }

  private:
    recording_buffer buffer_;
    std::streambuf *saved_ = nullptr;
    std::ios saved_format_{nullptr};
};

struct disp_case {
    const char *name;
    xyz v;
    const char *line;
};

class disp_format : public disp_output, public ::testing::WithParamInterface<disp_case> {};

TEST_P(disp_format, writes_one_line_without_flushing)
{
    GetParam().v.disp();

    EXPECT_EQ(written(), GetParam().line);
    EXPECT_EQ(flushes(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    cases, disp_format,
    ::testing::Values(
        disp_case{"zeros", {0, 0, 0}, "0 0 0\n"},
        disp_case{"six_significant_digits", {1.5, -2, 1.0 / 3}, "1.5 -2 0.333333\n"},
        disp_case{"argument_order", {1, 2, 3}, "1 2 3\n"},
        disp_case{"negative_zero", {-0.0, 0.0, -0.0}, "-0 0 -0\n"},
        disp_case{"rounds_to_six_digits", {123456, 2.0 / 3, -9.9999996}, "123456 0.666667 -10\n"},
        disp_case{
            "large_switches_to_exponent", {1234567, 1e20, -1e300}, "1.23457e+06 1e+20 -1e+300\n"},
        disp_case{"small_switches_to_exponent",
                  {0.0001, 0.00001, -2.5e-300},
                  "0.0001 1e-05 -2.5e-300\n"}),
    [](const ::testing::TestParamInfo<disp_case> &info) { return info.param.name; });

TEST_F(disp_output, repeated_call_writes_the_same_line_again)
{
    const xyz v(1.5, -2, 1.0 / 3);

    v.disp();
    v.disp();

    EXPECT_EQ(written(), "1.5 -2 0.333333\n1.5 -2 0.333333\n");
}

// A caller's numpunct: a comma for the decimal point, and groups of three.
class comma_numpunct : public std::numpunct<char> {
  protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

struct format_state {
    const char *name;
    void (*set)(std::ostream &);
};

// Everything of a stream's format state that an insertion reads or leaves.
std::string state_of(const std::ostream &os)
{
    std::ostringstream text;
    text << "flags " << std::hex << os.flags() << std::dec << ", precision " << os.precision()
         << ", width " << os.width() << ", fill '" << os.fill() << "', decimal point '"
         << std::use_facet<std::numpunct<char>>(os.getloc()).decimal_point() << "'";
    return text.str();
}

class disp_under_state : public disp_output, public ::testing::WithParamInterface<format_state> {};

// Each component is written by the stream's own insertion under the format
// state the caller left: the line is what inserting the components, blanks
// and line feed into another stream of the same state writes, and the state
// after it is that stream's.
TEST_P(disp_under_state, writes_what_the_streams_insertion_writes_and_keeps_the_state)
{
    for (const xyz &v : {xyz(1.5, -2, 1.0 / 3), xyz(-0.0, 1e20, 12345.678),
                         xyz(0x1p-1074, -1e-5, std::numeric_limits<double>::infinity())}) {
        std::ostringstream expected;
        GetParam().set(expected);
        GetParam().set(std::cout);
        const std::string before = state_of(std::cout);

        v.disp();
        expected << v.x << ' ' << v.y << ' ' << v.z << '\n';

        EXPECT_EQ(written(), expected.str()) << "under " << before;
        EXPECT_EQ(state_of(std::cout), state_of(expected)) << "under " << before;
        clear_written();
    }
}

INSTANTIATE_TEST_SUITE_P(
    states, disp_under_state,
    ::testing::Values(
        format_state{"the_defaults", [](std::ostream &) {}},
        format_state{"fixed_precision_2",
                     [](std::ostream &os) { os << std::fixed << std::setprecision(2); }},
        format_state{"scientific", [](std::ostream &os) { os << std::scientific; }},
        format_state{"hexfloat", [](std::ostream &os) { os << std::hexfloat; }},
        format_state{"showpos_showpoint",
                     [](std::ostream &os) { os << std::showpos << std::showpoint; }},
        format_state{"uppercase_scientific",
                     [](std::ostream &os) { os << std::uppercase << std::scientific; }},
        format_state{
            "width_and_fill",
            [](std::ostream &os) { os << std::setw(12) << std::setfill('*') << std::left; }},
        format_state{"precision_17", [](std::ostream &os) { os << std::setprecision(17); }},
        format_state{"a_comma_for_the_decimal_point",
                     [](std::ostream &os) {
                         os.imbue(std::locale(std::locale::classic(), new comma_numpunct));
                     }}),
    [](const ::testing::TestParamInfo<format_state> &info) { return info.param.name; });

} // namespace
