// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

// Properties of a whole run that hold for any input of their kind, not
// only for the cases someone thought of: arguments and environments drawn
// from a generator with a fixed seed, every byte of input compared with
// what the C++ library itself makes of it, every signal, every kind of
// standard input. A failure names the seed's case, so it shows again.

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "console_run.h"
#include "process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;
using namespace console;

namespace {

#ifdef _WIN32
constexpr bool windows_build = true;
#else
constexpr bool windows_build = false;
#endif

constexpr std::uint32_t seed = 20270104;

// The command that starts the program: more than one word where an
// emulator starts it; then what the kernel shows of the process is the
// emulator's, and each run costs the emulator's start.
constexpr const char *program_command[] = {XYZ_PROGRAM_COMMAND};
constexpr bool emulated = sizeof program_command / sizeof *program_command > 1;

// How many runs go at once: most of them wait, on Wine or on their input,
// and few compute; an emulator's start does, so fewer of those; and a
// machine of few cores runs the other tests beside them.
unsigned at_once()
{
#ifdef _WIN32
    return 6;
#else
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return emulated ? std::min(4u, 2 * cores) : std::min(48u, 4 * cores);
#endif
}
// Under Wine or an emulator, where a run takes a second or more of a
// core, a sample of the generated cases, the seed's choice.
constexpr bool sampled = emulated || windows_build;

// Text with every byte that is not printable ASCII written as \xNN, for
// messages.
std::string shown(const std::string &text)
{
    std::ostringstream out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\')
            out << c;
        else
            out << "\\x" << std::hex << std::setw(2) << std::setfill('0') << int(c);
    }
    return out.str();
}

// All that a user can tell of one run, as one text to compare.
std::string observed(const child::result &got)
{
    std::ostringstream out;
    out << "status " << got.exit_status << (got.timed_out ? " (timed out)" : "")
        << "; standard output \"" << shown(got.out) << "\"; standard error \"" << shown(got.err)
        << "\"; left unread \"" << shown(got.left_in_file) << "\"";
    return out.str();
}

class run_property : public console_run {
  protected:
#ifndef _WIN32
    // Each run of many at once writes "PAUSE ran" on its own output.
    void SetUp() override
    {
        console_run::SetUp();
        use_pause_stand_in(true);
    }
#endif

    // A run on input from a file that holds more than three numbers: what
    // it writes, its status, what it leaves of the file.
    child::request from_file(const scratch_file &numbers) const
    {
        child::request what = with_input("");
        what.input_file = numbers.path();
        return what;
    }

    // A run whose third number comes a while later, on a pipe: whether the
    // run was still waiting for it.
    child::request waiting() const
    {
        child::request what = with_input("1 2\n");
        what.later_input = "3\n";
        what.later_delay = settle_time;
        return what;
    }

    // What a pair of runs shows, the second reduced to whether it waited.
    static std::string observed_pair(const child::result &ended, const child::result &waited)
    {
        return observed(ended) +
               (paused_before_later_input(waited) ? "; does not wait for the third number"
                                                  : "; waits for the third number") +
               (waited.timed_out ? " (timed out)" : "");
    }
};

// The argument vectors of the generator: each option character after "-"
// and "/", option words in GNU and Windows forms, bare words, empty and
// very long arguments, random bytes, and random mixtures of them all.
std::vector<std::vector<std::string>> argument_vectors()
{
    std::vector<std::vector<std::string>> vectors;
    for (char c = 0x21; c < 0x7f; ++c) {
        vectors.push_back({std::string("-") + c});
        vectors.push_back({std::string("/") + c});
    }
    for (const char *word :
         {"help",    "version", "usage",     "verbose", "debug",       "quiet", "input",
          "output",  "file",    "config",    "batch",   "interactive", "pause", "no-pause",
          "nopause", "format",  "precision", "print",   "x",           "V"}) {
        const std::string w = word;
        for (const std::string &form :
             {"--" + w, "-" + w, "/" + w, "--" + w + "=1", "/" + w + ":1", "-" + w + "=0", w})
            vectors.push_back({form});
    }
    vectors.push_back({""});
    vectors.push_back({std::string(30000, 'a')});
    vectors.push_back({"--" + std::string(30000, 'x')});
    std::mt19937 random(seed);
    for (int n = 0; n < 20; ++n) {
        std::vector<std::string> args(1 + random() % 3);
        for (std::string &arg : args)
            for (std::size_t length = 1 + random() % 40; arg.size() < length;)
                arg += static_cast<char>(1 + random() % 255);
        vectors.push_back(args);
    }
    const std::size_t singles = vectors.size();
    for (int n = 0; n < 20; ++n) {
        std::vector<std::string> args;
        for (std::size_t count = 2 + random() % 3; args.size() < count;)
            args.push_back(vectors[random() % singles].front());
        vectors.push_back(args);
    }
    return vectors;
}

std::vector<std::vector<std::string>> argument_vectors_to_run()
{
    std::vector<std::vector<std::string>> all = argument_vectors();
    if (!sampled)
        return all;
    std::vector<std::vector<std::string>> sample;
    sample.reserve(24);
    std::mt19937 random(seed);
    for (int n = 0; n < 24; ++n)
        sample.push_back(all[random() % all.size()]);
    return sample;
}

std::string shown(const std::vector<std::string> &args)
{
    std::string text;
    for (const std::string &arg : args)
        text += (text.empty() ? "\"" : " \"") +
                (arg.size() > 60
                     ? shown(arg.substr(0, 60)) + "...(" + std::to_string(arg.size()) + " bytes)"
                     : shown(arg)) +
                "\"";
    return text;
}

// The program reads no argument: any argument vector gives the run that
// none gives, in what it writes, its status and what it leaves of its
// input. (vectors/arguments also holds a table of them to whether the run
// waits for a number still to come.)
TEST_F(run_property, any_arguments_give_the_run_that_none_gives)
{
    const scratch_file numbers("1 2 3 4 5\n");
    const auto vectors = argument_vectors_to_run();
    std::vector<child::request> runs = {from_file(numbers)};
    for (const auto &args : vectors) {
        child::request what = from_file(numbers);
        what.argv.insert(what.argv.end(), args.begin(), args.end());
        runs.push_back(what);
    }

    const std::vector<child::result> got = child::run_all(runs, at_once());

    const std::string plain = observed(got[0]);
    for (std::size_t i = 0; i < vectors.size(); ++i)
        EXPECT_EQ(observed(got[1 + i]), plain) << "with the arguments " << shown(vectors[i]);
}

// Variables that programs and their libraries are known to read, and
// names of the program's own, with values as users set them.
std::vector<std::string> crowded_variables()
{
    std::vector<std::string> variables = {"DEBUG=1",
                                          "VERBOSE=1",
                                          "TRACE=1",
                                          "NO_COLOR=1",
                                          "CLICOLOR=1",
                                          "CLICOLOR_FORCE=1",
                                          "FORCE_COLOR=3",
                                          "TERM=xterm-256color",
                                          "COLORTERM=truecolor",
                                          "COLUMNS=20",
                                          "LINES=5",
                                          "CI=true",
                                          "GITHUB_ACTIONS=true",
                                          "POSIXLY_CORRECT=1",
                                          "PAGER=less",
                                          "EDITOR=vi",
                                          "SHELL=/bin/false",
                                          "PS4=+",
                                          "IFS=0",
                                          "ENV=/nonexistent",
                                          "BASH_ENV=/nonexistent",
                                          "CDPATH=/",
                                          "PROMPT=$P$G",
                                          "GLIBCXX_FORCE_NEW=1",
                                          "MALLOC_PERTURB_=165",
                                          "LANGUAGE=de:fr",
                                          "LANG=de_DE.UTF-8",
                                          "LC_ALL=fr_FR.UTF-8",
                                          "LOCPATH=/nonexistent",
                                          "XYZ=1",
                                          "XYZ_DEBUG=1",
                                          "XYZ_VERBOSE=1",
                                          "XYZ_LOG=xyz.log",
                                          "XYZ_PAUSE=0",
                                          "XYZ_NO_PAUSE=1",
                                          "XYZ_INPUT=1 2 3",
                                          "XYZ_FORMAT=%g",
                                          "XYZ_PRECISION=17",
                                          "XYZ_OPTIONS=--help",
                                          "XYZ_HOME=.",
                                          "LONG=" + std::string(100000, 'v')};
    for (const char *category : {"LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY",
                                 "LC_MESSAGES", "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE",
                                 "LC_MEASUREMENT", "LC_IDENTIFICATION"})
        variables.push_back(std::string(category) + "=de_DE.UTF-8");
    return variables;
}

std::vector<std::string> this_environment()
{
    std::vector<std::string> variables;
#ifdef _WIN32
    char *block = GetEnvironmentStringsA();
    for (const char *p = block; *p != '\0'; p += std::strlen(p) + 1)
        variables.emplace_back(p);
    FreeEnvironmentStringsA(block);
#else
    for (char **p = environ; *p != nullptr; ++p)
        variables.emplace_back(*p);
#endif
    return variables;
}

// The program reads no variable: with nothing but what the pause command
// needs, and with a crowd of variables, the run is the one this test's
// environment gives.
TEST_F(run_property, the_environment_changes_nothing)
{
    const scratch_file numbers("1 2 3 4 5\n");
    std::vector<std::string> crowded = this_environment();
    for (const std::string &variable : crowded_variables())
        crowded.push_back(variable);
    const std::vector<std::pair<const char *, std::vector<std::string>>> environments = {
        {"the least environment", least_environment()}, {"a crowded environment", crowded}};
    std::vector<child::request> runs = {from_file(numbers), waiting()};
    for (const auto &[name, environment] : environments)
        for (child::request what : {from_file(numbers), waiting()}) {
            what.environment = environment;
            runs.push_back(what);
        }

    const std::vector<child::result> got = child::run_all(runs, at_once());

    const std::string plain = observed_pair(got[0], got[1]);
    for (std::size_t i = 0; i < environments.size(); ++i)
        EXPECT_EQ(observed_pair(got[2 + 2 * i], got[3 + 2 * i]), plain) << environments[i].first;
}

// The text of a byte, or a sequence of them, put in as a separator and in
// front of all the numbers, each with a fourth number after the three so
// that only a byte that joins numbers makes the run wait.
struct input_text {
    std::string label;
    std::string text;
};

std::vector<input_text> texts_around_each_byte()
{
    std::vector<std::pair<std::string, std::string>> pieces;
    pieces.reserve(256 + 5);
    for (int byte = 0; byte < 256; ++byte)
        pieces.emplace_back(shown(std::string(1, static_cast<char>(byte))),
                            std::string(1, static_cast<char>(byte)));
    for (const auto &[name, bytes] :
         {std::pair<const char *, const char *>{"a UTF-8 byte-order mark", "\xef\xbb\xbf"},
          {"a no-break space", "\xc2\xa0"},
          {"CR", "\r"},
          {"CR LF", "\r\n"},
          {"two blanks", "  "}})
        pieces.emplace_back(name, bytes);
    std::vector<input_text> texts;
    for (const auto &[name, piece] : pieces) {
        std::string separated = "1";
        for (const char *number : {"2", "3", "4"})
            separated.append(piece).append(number);
        texts.push_back({name + " as a separator", separated});
        texts.push_back({name + " in front", piece + "1 2 3 4"});
    }
    return texts;
}

// What the program's three extractions make of a text, as the C++ library
// does it on a string: whether they reach its end, where a run on an input
// held open waits for more, and what they leave of it.
struct extractions {
    bool reach_the_end;
    std::string left;
};

extractions extract_three(const std::string &text)
{
    std::istringstream in(text);
    double ignored = 0;
    in >> ignored;
    in >> ignored;
    in >> ignored;
    const bool reach_the_end = in.eof();
    in.clear();
    return {reach_the_end, text.substr(static_cast<std::size_t>(in.tellg()))};
}

#ifdef _WIN32

// Standard input is in text mode on Windows: the text as the C runtime
// reads it in that mode (CR LF as a line feed, the end at a Ctrl-Z), read
// by the library itself from a file.
std::string as_text_mode_reads(const std::string &bytes)
{
    const scratch_file file(bytes);
    std::ifstream in(file.path());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#endif

// Sampled: the sequences, and some of the bytes.
std::vector<input_text> texts_to_run()
{
    std::vector<input_text> all = texts_around_each_byte();
    if (!sampled)
        return all;
    std::vector<input_text> sample(all.end() - 10, all.end());
    std::mt19937 random(seed);
    for (int n = 0; n < 14; ++n)
        sample.push_back(all[random() % (all.size() - 10)]);
    return sample;
}

// Whatever the bytes around the numbers, the run waits for more where the
// library's own extractions reach the end of the text, and (from a file)
// leaves what they leave; its output and status are those of any run.
TEST_F(run_property, input_bytes_are_read_as_the_library_reads_them)
{
    const std::vector<input_text> texts = texts_to_run();
    std::vector<std::unique_ptr<scratch_file>> files;
    std::vector<child::request> runs;
    for (const input_text &t : texts) {
        child::request held = with_input(t.text);
        held.later_input = "\n9 9 9\n";
        held.later_delay = settle_time;
        runs.push_back(held);
#ifndef _WIN32
        files.push_back(std::make_unique<scratch_file>(t.text, std::to_string(files.size())));
        runs.push_back(from_file(*files.back()));
#endif
    }

    const std::vector<child::result> got = child::run_all(runs, at_once());

    const std::size_t runs_per_text = runs.size() / texts.size();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].label + ": \"" + shown(texts[i].text) + "\"");
        const child::result &held = got[i * runs_per_text];
#ifdef _WIN32
        const extractions library = extract_three(as_text_mode_reads(texts[i].text));
        // Past a Ctrl-Z the C runtime reads nothing more: it waits for none.
        const bool waits = library.reach_the_end && texts[i].text.find('\x1a') == std::string::npos;
#else
        const extractions library = extract_three(texts[i].text);
        const bool waits = library.reach_the_end;
        const child::result &file = got[i * runs_per_text + 1];
        EXPECT_EQ(shown(file.left_in_file), shown(library.left)) << "what the run left unread";
        EXPECT_EQ(file.out, "PAUSE ran\n0 0 0\n");
        EXPECT_EQ(file.err, "");
        EXPECT_EQ(file.exit_status, 0);
#endif
        ASSERT_FALSE(held.timed_out);
        EXPECT_EQ(paused_before_later_input(held), !waits)
            << (waits ? "the library's extractions reach the end, but the run did not wait"
                      : "the run waited, but the library's extractions end before the text");
        EXPECT_EQ(held.exit_status, 0);
    }
}

// Each kind of standard input that a read fails on or ends at once: the run
// is the run on empty input, and its status 0.
struct stdin_case {
    const char *name;
    child::source from;
};

class stdin_kind : public console_run, public ::testing::WithParamInterface<stdin_case> {};

TEST_P(stdin_kind, gives_the_run_on_empty_input)
{
    child::request what = with_input("");
    what.stdin_from = GetParam().from;

    const child::result got = child::run(what);

    ASSERT_FALSE(got.timed_out);
    expect_zeros_then_one_pause(got);
    EXPECT_EQ(got.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    inputs, stdin_kind,
    ::testing::Values(stdin_case{"closed", child::source::closed},
                      stdin_case{"a_directory", child::source::directory},
                      stdin_case{"write_only", child::source::write_only},
                      stdin_case{"the_null_device", child::source::null_device},
                      stdin_case{"a_fifo_whose_writer_closed", child::source::closed_fifo}),
    case_name<stdin_case>);

// A user who types the last number only after a minute: the run has no
// timer of its own and still waits for it. Slow, so run only where the
// build asks for the slow tests (XYZ_SLOW_TESTS).
TEST_F(run_property, DISABLED_waits_a_minute_for_the_third_number)
{
    child::request what = waiting();
    what.later_when_reading = false;
    what.later_delay = 60s;
    what.limit = 60s + run_limit;

    const child::result got = child::run(what);

    EXPECT_TRUE(got.running_at_later_input) << "the run ended before the third number";
    ASSERT_FALSE(got.timed_out) << "the third number did not end the wait";
    EXPECT_EQ(got.exit_status, 0);
}

#ifndef _WIN32

// AddressSanitizer's runtime, in the sanitizer build of the program and of
// this test, catches the signals of a bad memory access or arithmetic to
// report them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

std::vector<int> caught_by_the_sanitizer()
{
    return sanitized ? std::vector<int>{SIGBUS, SIGFPE, SIGSEGV} : std::vector<int>{};
}

// The signals whose default action ends a process: a program that leaves
// them alone ends by each of them. qemu maps the real-time signals of the
// program it runs onto the host's and keeps some for itself, more in newer
// versions: under it, only the standard ones.
std::vector<int> signals_that_end_a_process()
{
    std::vector<int> signals = {SIGHUP,    SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,
                                SIGBUS,    SIGFPE,  SIGKILL, SIGUSR1,   SIGSEGV, SIGUSR2,
                                SIGPIPE,   SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ,
                                SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
    for (int signal = SIGRTMIN; signal <= SIGRTMAX && !emulated; ++signal)
        signals.push_back(signal);
    const std::vector<int> caught = caught_by_the_sanitizer();
    signals.erase(std::remove_if(signals.begin(), signals.end(),
                                 [&](int signal) {
                                     return std::find(caught.begin(), caught.end(), signal) !=
                                            caught.end();
                                 }),
                  signals.end());
    return signals;
}

// A run waiting for its third number, with the signal's default action:
// started with the dispositions and mask a shell gives, or those nohup and
// a parent's mask give, it keeps them; and each signal that ends a process
// ends it, before it writes anything or runs the pause command.
TEST_F(run_property, keeps_its_signals_as_started_and_ends_by_each_that_ends_a_process)
{
    // No core file of the signals that dump one: the folders stay empty.
    const rlimit no_core{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
    struct start {
        std::vector<int> ignored, blocked;
    };
    const std::vector<start> starts = {{{}, {}}, {{SIGHUP, SIGQUIT}, {SIGUSR1, SIGTERM}}};
    const std::vector<int> signals = signals_that_end_a_process();
    std::vector<child::request> runs;
    for (const start &s : starts) {
        child::request what = waiting();
        what.ignored_signals = s.ignored;
        what.blocked_signals = s.blocked;
        runs.push_back(what);
    }
    for (int signal : signals) {
        child::request what = waiting();
        what.later_signal = signal;
        what.hold_stdin_open = true;
        runs.push_back(what);
    }

    const std::vector<child::result> got = child::run_all(runs, at_once());

    for (std::size_t i = 0; i < starts.size(); ++i) {
        ASSERT_TRUE(got[i].running_at_later_input) << "the run did not wait";
        if (!emulated) {
            EXPECT_EQ(got[i].signals_at_later_input,
                      child::signals_as_started(starts[i].ignored, starts[i].blocked,
                                                caught_by_the_sanitizer()));
        }
    }
    for (std::size_t i = 0; i < signals.size(); ++i) {
        const child::result &r = got[starts.size() + i];
        EXPECT_TRUE(r.running_at_later_input) << "signal " << signals[i];
        EXPECT_EQ(r.term_signal, signals[i])
            << "signal " << signals[i] << " (" << strsignal(signals[i]) << "): " << observed(r);
        EXPECT_EQ(r.out, "") << "signal " << signals[i];
    }
}

// Nobody reads standard output any more, as with `xyz | true`: the write
// at the end raises SIGPIPE, whose default action ends the run, after the
// pause command; with SIGPIPE ignored, as some parents leave it, the write
// fails, and the run says so.
TEST_F(console_run, a_closed_pipe_on_standard_output_ends_it_as_any_program)
{
    child::request what = with_input("1 2 3\n");
    what.stdout_to = child::output::broken_pipe;

    const child::result by_default = child::run(what);
    what.ignored_signals = {SIGPIPE};
    const child::result ignored = child::run(what);

    EXPECT_EQ(by_default.term_signal, SIGPIPE) << observed(by_default);
    EXPECT_EQ(by_default.err, "");
    EXPECT_EQ(ignored.exit_status, 1) << observed(ignored);
    EXPECT_EQ(ignored.err, "xyz: writing standard output failed\n");
    EXPECT_EQ(pause_runs(), 2);
}

#endif

} // namespace
