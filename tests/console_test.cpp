// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

// Runs the built program as a real process and checks what a user of it
// sees: its standard output, its standard error and its exit status.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console_run.h"
#include "process.h"

using namespace std::chrono_literals;
using namespace console;

namespace {

struct input_case {
    const char *name;
    std::string input;
    std::vector<std::string> args;
};

class console_input : public console_run, public ::testing::WithParamInterface<input_case> {};

// Whatever the input, the run is the same: one line of zeros, the pause
// command once, nothing on standard error, status 0.
TEST_P(console_input, writes_zeros_runs_pause_once_and_exits_0)
{
    child::request what = with_input(GetParam().input);
    what.argv.insert(what.argv.end(), GetParam().args.begin(), GetParam().args.end());

    const child::result got = child::run(what);

    ASSERT_FALSE(got.timed_out);
    expect_zeros_then_one_pause(got);
    EXPECT_EQ(got.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    inputs, console_input,
    ::testing::Values(input_case{"three_on_one_line", "1 2 3\n", {}},
                      input_case{"three_on_three_lines", "1\n2\n3\n", {}},
                      input_case{"signs_points_and_exponents", "-1.5 +2e3\t.25E-2\n", {}},
                      input_case{"leading_letter", "a 2 3\n", {}}, input_case{"empty", "", {}},
                      input_case{"two_numbers", "1 2\n", {}},
                      input_case{"more_than_three", "1 2 3 4 5 6\n", {}},
                      input_case{"arguments_given", "1 2 3\n", {"-x", "--help", "7"}}),
    case_name<input_case>);

struct unwritable_case {
    const char *name;
    child::output stdout_to;
};

class unwritable_output : public console_run,
                          public ::testing::WithParamInterface<unwritable_case> {};

TEST_P(unwritable_output, is_reported_with_status_1)
{
    child::request what = with_input("1 2 3\n");
    what.stdout_to = GetParam().stdout_to;

    const child::result got = child::run(what);

    ASSERT_FALSE(got.timed_out);
    EXPECT_EQ(got.err, line("xyz: writing standard output failed"));
    EXPECT_EQ(got.exit_status, 1);
#ifndef _WIN32
    EXPECT_EQ(pause_runs(), 1) << "the pause command runs before the failure shows";
#endif
}

INSTANTIATE_TEST_SUITE_P(outputs, unwritable_output,
                         ::testing::Values(unwritable_case{"unwritable", child::output::unwritable},
                                           unwritable_case{"closed", child::output::closed}),
                         case_name<unwritable_case>);

#ifdef _WIN32

// The numbers come at once, the key only a while after the prompt, on the
// same input: the run must still be waiting in PAUSE then, and end on it.
TEST_F(console_run, pause_waits_for_a_key)
{
    child::request what = with_input("1 2 3\n");
    what.later_input = "k";
    what.later_after = prompt;
    what.later_delay = 2s;
    what.hold_stdin_open = true;

    const child::result got = child::run(what);

    EXPECT_TRUE(got.running_at_later_input) << "the run ended before the key";
    ASSERT_FALSE(got.timed_out) << "the key did not end the pause";
    expect_zeros_then_one_pause(got);
    EXPECT_EQ(got.exit_status, 0);
}

#else

TEST_F(console_run, goes_on_when_the_interpreter_has_no_pause_command)
{
    use_no_pause_command();

    const child::result got = child::run(with_input("1 2 3\n"));

    EXPECT_EQ(got.out, "0 0 0\n");
    EXPECT_EQ(got.exit_status, 0);
}

// The line is left in the output buffer while PAUSE runs, so output the
// pause command writes itself comes first.
TEST_F(console_run, does_not_flush_before_the_pause_command)
{
    use_pause_stand_in(true);

    const child::result got = child::run(with_input("1 2 3\n"));

    EXPECT_EQ(got.out, "PAUSE ran\n0 0 0\n");
    EXPECT_EQ(got.exit_status, 0);
}

// At a terminal, which takes standard error too, the C library writes a
// line as soon as it ends: the zeros come before whatever the pause
// command writes. The terminal shows each line feed as CR LF.
TEST_F(console_run, at_a_terminal_shows_the_line_before_the_pause_command)
{
    use_pause_stand_in(true);
    child::request what = with_input("1 2 3\n");
    what.stdout_to = child::output::terminal;

    const child::result got = child::run(what);

    ASSERT_FALSE(got.timed_out);
    EXPECT_EQ(got.out, "0 0 0\r\nPAUSE ran\r\n");
    EXPECT_EQ(pause_runs(), 1);
    EXPECT_EQ(got.exit_status, 0);
}

TEST_F(console_run, at_a_terminal_shows_the_line_before_the_shells_complaint)
{
    use_no_pause_command();
    child::request what = with_input("1 2 3\n");
    what.stdout_to = child::output::terminal;

    const child::result got = child::run(what);

    ASSERT_FALSE(got.timed_out);
    const std::string zeros = "0 0 0\r\n";
    EXPECT_EQ(got.out.compare(0, zeros.size(), zeros), 0) << "the line is not first: " << got.out;
    EXPECT_NE(got.out.find("PAUSE", zeros.size()), std::string::npos)
        << "the shell said nothing of PAUSE after the line: " << got.out;
    EXPECT_EQ(got.exit_status, 0);
}

// The environment's locale is the user's, not the program's: the numbers are
// read, and the line written, in the C locale's syntax whatever it names.
class console_locale : public console_run {
  protected:
    void TearDown() override
    {
        if (!locales_.empty())
            fs::remove_all(locales_);
        console_run::TearDown();
    }

    void use_locale(const std::string &name)
    {
        for (const char *variable : {"LANG", "LC_ALL", "LC_NUMERIC"})
            set_env(variable, name);
        set_env("LANGUAGE", name);
    }

    // A folder of locales that localedef makes, which LOCPATH names.
    fs::path make_locale_folder()
    {
        locales_ = fs::temp_directory_path() / (scratch_name() + "-locales");
        fs::create_directories(locales_);
        set_env("LOCPATH", locales_.string());
        return locales_;
    }

  private:
    fs::path locales_;
};

// A locale that this machine does not have, as a user's LANG over SSH often
// names: the program must not fail on it.
TEST_F(console_locale, that_is_not_installed_changes_nothing)
{
    use_locale("xx_XX.UTF-8");

    const child::result got = child::run(with_input("1.5 2 3\n"));

    ASSERT_FALSE(got.timed_out);
    expect_zeros_then_one_pause(got);
    EXPECT_EQ(got.exit_status, 0);
}

// German, whose decimal mark is a comma, made here with localedef: "1.5" is
// still a number, so the run waits for the third.
TEST_F(console_locale, with_a_comma_for_the_decimal_point_changes_nothing)
{
    if (!fs::exists("/usr/share/i18n/locales/de_DE"))
        GTEST_SKIP() << "no locale sources to make de_DE.UTF-8 with: install Debian's locales";
    const fs::path locale = make_locale_folder() / "de_DE.UTF-8";
    const std::string make =
        "localedef -i de_DE -f UTF-8 '" + locale.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    use_locale("de_DE.UTF-8");
    child::request what = with_input("1.5 2\n");
    what.later_input = "3\n";
    what.later_delay = settle_time;

    const child::result got = child::run(what);

    ASSERT_FALSE(got.timed_out);
    EXPECT_FALSE(paused_before_later_input(got))
        << "1.5 was not read as a number under de_DE.UTF-8";
    expect_zeros_then_one_pause(got);
    EXPECT_EQ(got.exit_status, 0);
}

#endif

// Standard input from a regular file, as with `{ xyz; cat; } <file`: the
// next reader of the same open file gets what the three extractions did not
// take, from the blank after the third number on. The C library reads
// ahead, and gives back what it did not use when the program ends.
TEST_F(console_run, leaves_the_rest_of_a_file_for_the_next_reader)
{
#ifdef _WIN32
    GTEST_SKIP() << "the Windows C runtime (msvcrt) keeps the 4 KiB it read ahead, and PAUSE "
                    "reads a key from the same file: see docs/developing.md";
#endif
    // The second starts with a number that only a double holds: a float
    // would fail on it, and read no more.
    for (const char *first : {"1", "1e300"}) {
        SCOPED_TRACE(first);
        forget_pause_runs();
        const scratch_file input(std::string(first) + " 2 3 4 5\nnext line\n");
        child::request what = with_input("");
        what.input_file = input.path();

        const child::result got = child::run(what);

        ASSERT_FALSE(got.timed_out);
        EXPECT_EQ(got.left_in_file, " 4 5\nnext line\n");
        expect_zeros_then_one_pause(got);
        EXPECT_EQ(got.exit_status, 0);
    }
}

// Standard input stays open, as with a user who types nothing more: the run
// must go on to PAUSE once it has all it can read, and end.
class held_input : public console_run, public ::testing::WithParamInterface<input_case> {};

TEST_P(held_input, goes_on_without_waiting_for_more)
{
    child::request what = with_input(GetParam().input);
    what.hold_stdin_open = true;
    answer_pause(what);

    const child::result got = child::run(what);

    ASSERT_FALSE(got.timed_out) << "the program waited for input it does not need";
    expect_zeros_then_one_pause(got);
    EXPECT_EQ(got.exit_status, 0);
}

// The blank after the third number ends it; the run must not wait for the
// rest of the line.
INSTANTIATE_TEST_SUITE_P(inputs, held_input,
                         ::testing::Values(input_case{"three_numbers", "1 2 3\n", {}},
                                           input_case{
                                               "more_than_three_without_line_end", "1 2 3 4", {}},
                                           input_case{"leading_letter", "a 2 3\n", {}}),
                         case_name<input_case>);

// The number syntax is the C++ library's, and its versions differ in what
// they take as a number. After "<input> 1" on an input held open, the run
// waits for a third number only if <input> was one; the line and the status
// are the same either way.
//
// The C++ library of this build, as "libstdc++ 12" or "libc++ 19": a name
// and a major version, which is what the syntax has been measured against.
std::string cxx_library()
{
#if defined(_LIBCPP_VERSION)
    // 14000 for libc++ 14; 160000 from libc++ 16 on.
    constexpr int major =
        _LIBCPP_VERSION >= 100000 ? _LIBCPP_VERSION / 10000 : _LIBCPP_VERSION / 1000;
    return "libc++ " + std::to_string(major);
#elif defined(_GLIBCXX_RELEASE)
    return "libstdc++ " + std::to_string(_GLIBCXX_RELEASE);
#else
    return "an unknown C++ library";
#endif
}

// The library versions whose syntax the cases below record; each case names
// those of them that take its input as a number. docs/developing.md's
// table of them is checked against these cases (docs.facts).
std::vector<std::string> measured_libraries()
{
    return {"libstdc++ 10", "libstdc++ 12", "libstdc++ 14", "libc++ 14", "libc++ 19"};
}

struct number_case {
    const char *name;
    const char *input;
    std::vector<std::string> number_in;
};

// Whether the program's extractions, the first from <input> and the second
// from "1", both succeed here, in this process with this library: then the
// third extraction waits.
bool reads_two_numbers(const std::string &input)
{
    std::istringstream in(input + " 1");
    double first = 0;
    double second = 0;
    in >> first >> second;
    return !in.fail();
}

bool contains(const std::vector<std::string> &list, const std::string &item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

class number_syntax : public console_run, public ::testing::WithParamInterface<number_case> {};

// A measured library is held to its record, so that a change in it shows
// even where the program follows it; any other library is held to what it
// reads in this test. The later "3" is the third number, or, where the run
// has gone on to PAUSE, a key.
TEST_P(number_syntax, the_run_waits_for_a_third_number_only_after_a_number)
{
    const number_case &c = GetParam();
    const std::string library = cxx_library();
    const bool reads = reads_two_numbers(c.input);
    bool number = reads;
    if (contains(measured_libraries(), library)) {
        number = contains(c.number_in, library);
        EXPECT_EQ(reads, number) << library << (number ? " no longer takes \"" : " now takes \"")
                                 << c.input
                                 << "\" as a number: measure it again and mend the table";
    }
    child::request what = with_input(std::string(c.input) + " 1\n");
    what.later_input = "3\n";
    what.later_delay = settle_time;

    const child::result got = child::run(what);

    ASSERT_FALSE(got.timed_out) << "the run did not end";
    EXPECT_EQ(paused_before_later_input(got), !number)
        << library
        << (number ? ": the run did not wait for a third number"
                   : ": the run waited although the input is not a number");
    expect_zeros_then_one_pause(got);
    EXPECT_EQ(got.exit_status, 0);
}

// libstdc++ reads the 0 of a hex float and stops at the x, where the next
// extraction fails; libc++ 19 no longer reads NaN and infinities.
INSTANTIATE_TEST_SUITE_P(
    inputs, number_syntax,
    ::testing::Values(number_case{"decimal", "2.5", measured_libraries()},
                      number_case{"exponent_without_digits", "1e", {}},
                      number_case{"nan", "nan", {"libc++ 14"}},
                      number_case{"upper_case_inf", "INF", {"libc++ 14"}},
                      number_case{"inf", "inf", {"libc++ 14"}},
                      number_case{"infinity", "infinity", {}},
                      // A double holds it; a float does not.
                      number_case{"only_a_double_holds", "1e300", measured_libraries()},
                      number_case{"hex_float", "0x1p3", {"libc++ 14", "libc++ 19"}},
                      // Past a double's range: the extraction fails.
                      number_case{"out_of_range", "1e400", {}},
                      number_case{"negative_out_of_range", "-1e400", {}}),
    case_name<number_case>);

// The other side of the test above: with a number still to come, the run
// waits for it, so an open input is what the harness really gives; and the
// number, when it comes, is what ends the wait.
TEST_F(console_run, waits_while_a_number_is_still_to_come)
{
    child::request what = with_input("1 2\n");
    what.later_input = "3\n";
    what.later_delay = settle_time;

    const child::result got = child::run(what);

    EXPECT_FALSE(paused_before_later_input(got)) << "the run went on before the third number";
    ASSERT_FALSE(got.timed_out) << "the third number did not end the wait";
    expect_zeros_then_one_pause(got);
    EXPECT_EQ(got.exit_status, 0);
}

// Arguments change nothing: each vector below gives the run that no
// argument gives, on input that ends, on input that is still to come, and
// in what it leaves unread of a file. A new vector joins in one line.
struct argument_case {
    const char *name;
    std::vector<std::string> args; // "<numbers file>" stands for a file of numbers
};

class arguments : public console_run, public ::testing::WithParamInterface<argument_case> {
  protected:
    child::result run_with(std::vector<std::string> args, child::request what)
    {
        forget_pause_runs();
        what.argv.insert(what.argv.end(), args.begin(), args.end());
        child::result got = child::run(what);
#ifndef _WIN32
        got.out += "[pause ran " + std::to_string(pause_runs()) + " times]";
#endif
        return got;
    }

    std::vector<std::string> args(const std::string &numbers_file) const
    {
        std::vector<std::string> args = GetParam().args;
        std::replace(args.begin(), args.end(), std::string("<numbers file>"), numbers_file);
        return args;
    }
};

TEST_P(arguments, give_the_run_that_no_argument_gives)
{
    const scratch_file numbers("7 8 9\n");
    const auto given = args(numbers.path());
    const auto same_run = [&](const char *what, const child::request &request) {
        SCOPED_TRACE(what);
        const child::result plain = run_with({}, request);
        const child::result got = run_with(given, request);
        EXPECT_EQ(got.timed_out, plain.timed_out);
        EXPECT_EQ(got.out, plain.out);
        EXPECT_EQ(got.err, plain.err);
        EXPECT_EQ(got.exit_status, plain.exit_status);
        EXPECT_EQ(got.running_at_later_input, plain.running_at_later_input);
        EXPECT_EQ(got.left_in_file, plain.left_in_file);
    };

    same_run("input that ends", with_input("1 2 3\n"));

    // The third number comes later: both runs wait for it.
    child::request waiting = with_input("1 2\n");
    waiting.later_input = "3\n";
    waiting.later_delay = settle_time;
    same_run("a number still to come", waiting);

#ifndef _WIN32
    const scratch_file input("1 2 3 4 5\n");
    child::request from_file = with_input("");
    from_file.input_file = input.path();
    same_run("standard input from a file", from_file);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    vectors, arguments,
    ::testing::Values(argument_case{"long_help", {"--help"}}, argument_case{"short_help", {"-h"}},
                      argument_case{"windows_help", {"/?"}},
                      argument_case{"version", {"--version"}}, argument_case{"dash", {"-"}},
                      argument_case{"double_dash", {"--"}},
                      argument_case{"numbers_after_double_dash", {"--", "1", "2", "3"}},
                      argument_case{"numbers", {"4", "5", "6"}},
                      argument_case{"a_file_of_numbers", {"<numbers file>"}},
                      argument_case{"empty", {""}},
                      argument_case{"long", {std::string(30000, 'a')}},
                      argument_case{"not_utf8", {"\xff\xfe\x80"}},
                      argument_case{"many", std::vector<std::string>(500, "x")}),
    case_name<argument_case>);

// Joined forms are read as operator>> reads them, one extraction after
// another: "1-2" is 1 and -2, so a run on it waits for a third number;
// "1e5e5" is 1e5, then a word that is not a number, so the run goes on.
// What this process's own extractions make of the input says which.
struct joined_case {
    const char *name;
    const char *input;
};

bool extractions_run_out(const std::string &input)
{
    std::istringstream in(input);
    double number = 0;
    int read = 0;
    while (read < 3 && in >> number)
        ++read;
    return read < 3 && in.eof();
}

class joined_input : public console_run, public ::testing::WithParamInterface<joined_case> {};

TEST_P(joined_input, is_read_as_operator_extraction_reads_it)
{
    const std::string input = std::string(GetParam().input) + "\n";
    const bool waits = extractions_run_out(input);
    child::request what = with_input(input);
    what.later_input = "3\n";
    what.later_delay = settle_time;

    const child::result got = child::run(what);

    ASSERT_FALSE(got.timed_out);
    EXPECT_EQ(paused_before_later_input(got), !waits)
        << '"' << GetParam().input
        << (waits ? "\": the run did not wait for more numbers"
                  : "\": the run waited, though a word that is not a number came");
    expect_zeros_then_one_pause(got);
    EXPECT_EQ(got.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    inputs, joined_input,
    ::testing::Values(joined_case{"minus", "1-2"}, joined_case{"plus", "1+2"},
                      joined_case{"two_exponents", "1e5e5"}, joined_case{"two_points", "1.2.3"},
                      joined_case{"commas", "1,2,3"}, joined_case{"double_minus", "--1 2 3"},
                      joined_case{"signed_exponent_then_minus", "1e+5-2"},
                      joined_case{"three_joined", "1-2-3"}, joined_case{"letter_after", "1 2a"}),
    case_name<joined_case>);

#ifndef _WIN32

// Ctrl-C at a terminal while the run waits for a number: SIGINT ends it as
// its default action does, before it writes anything or runs PAUSE.
TEST_F(console_run, an_interrupt_while_waiting_ends_the_run_as_it_ends_any_program)
{
    child::request what = with_input("1 2\n");
    what.hold_stdin_open = true;
    what.later_input = "";
    what.later_signal = SIGINT;
    what.later_delay = settle_time;

    const child::result got = child::run(what);

    ASSERT_FALSE(got.timed_out) << "SIGINT did not end the run";
    EXPECT_TRUE(got.running_at_later_input);
    EXPECT_EQ(got.term_signal, SIGINT) << "exit status " << got.exit_status;
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(pause_runs(), 0);
}

// Whatever PAUSE does, the run's status is 0: the command interpreter's
// status is the pause's, not the program's.
struct pause_case {
    const char *name;
    const char *shell; // what the stand-in PAUSE does after it logs its run
};

class pause_status : public console_run, public ::testing::WithParamInterface<pause_case> {};

TEST_P(pause_status, leaves_the_exit_status_0)
{
    use_pause_stand_in(false, GetParam().shell);

    const child::result got = child::run(with_input("1 2 3\n"));

    ASSERT_FALSE(got.timed_out);
    EXPECT_EQ(got.out, "0 0 0\n");
    EXPECT_EQ(pause_runs(), 1);
    EXPECT_EQ(got.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(stand_ins, pause_status,
                         ::testing::Values(pause_case{"exits_0", "exit 0"},
                                           pause_case{"exits_3", "exit 3"},
                                           pause_case{"exits_255", "exit 255"},
                                           pause_case{"killed_by_sigterm", "kill -TERM $$"},
                                           pause_case{"killed_by_sigkill", "kill -KILL $$"},
                                           // system() then returns the signal
                                           // itself, 15, not a status << 8.
                                           pause_case{"its_shell_killed_by_sigterm",
                                                      "case $(cat /proc/$PPID/comm) in "
                                                      "sh|dash|bash) kill -TERM $PPID;; "
                                                      "*) kill -TERM $$;; esac"}),
                         case_name<pause_case>);

// A user typing at a terminal, which is standard input too: whatever is
// typed, the program writes the line of zeros and nothing of its own, no
// prompt and no complaint of a word that is not a number.
class typed_input : public console_run, public ::testing::WithParamInterface<input_case> {};

TEST_P(typed_input, writes_the_zeros_and_nothing_else)
{
    child::request what = with_input(GetParam().input);
    what.stdout_to = child::output::terminal;
    what.stdin_from_terminal = true;

    const child::result got = child::run(what);

    ASSERT_FALSE(got.timed_out);
    EXPECT_EQ(got.out, "0 0 0\r\n");
    EXPECT_EQ(pause_runs(), 1);
    EXPECT_EQ(got.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(inputs, typed_input,
                         ::testing::Values(input_case{"numbers", "1 2 3\n", {}},
                                           input_case{"a_word", "x\n", {}},
                                           input_case{"a_word_after_a_number", "1 x\n", {}},
                                           input_case{"punctuation", "?!\n", {}},
                                           input_case{"a_number_too_large", "1e999\n", {}}),
                         case_name<input_case>);

#endif

} // namespace
