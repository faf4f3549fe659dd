// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

#include <iostream>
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
    void SetUp() override { saved_ = std::cout.rdbuf(&buffer_); }
    void TearDown() override { std::cout.rdbuf(saved_); }
    std::string written() const { return buffer_.str(); }
    int flushes() const { return buffer_.flushes; }

  private:
    recording_buffer buffer_;
    std::streambuf *saved_ = nullptr;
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

} // namespace
