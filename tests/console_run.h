// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

#ifndef XYZ_TESTS_CONSOLE_RUN_H
#define XYZ_TESTS_CONSOLE_RUN_H

// The fixture of the whole-run tests: the program started as a user starts
// it, in folders of the test's own, and what a run must show.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace console {

namespace fs = std::filesystem;

// How long one run may take before the helper kills it, set for the way
// the program is started (longer under Wine). A run that waits for input
// when it should not fails after this, not at CTest's timeout.
constexpr std::chrono::seconds run_limit(XYZ_RUN_LIMIT_SECONDS);

// How long a case that waits on purpose gives the program before its
// later input: long enough for the program to have started and gone as far
// as it would go without that input.
constexpr std::chrono::milliseconds settle_time(XYZ_SETTLE_MILLISECONDS);

// A line as the program writes it: text mode ends it in CR LF on Windows.
inline std::string line(const char *text)
{
#ifdef _WIN32
    return std::string(text) + "\r\n";
#else
    return std::string(text) + "\n";
#endif
}

template <class Case> std::string case_name(const ::testing::TestParamInfo<Case> &info)
{
    return info.param.name;
}

// A name for the scratch files of the running test in this process: the
// ARM release runs the same tests in two processes at once.
inline std::string scratch_name()
{
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("xyz-") + test->test_suite_name() + "-" + test->name();
    for (char &c : name)
        if (c == '/')
            c = '_';
#ifndef _WIN32
    name += "-" + std::to_string(::getpid());
#endif
    return name;
}

// A file of the test's own, removed at the end of the test.
class scratch_file {
  public:
    // `tag` tells apart the files of one test.
    explicit scratch_file(const std::string &contents, const std::string &tag = "")
        : path_(fs::temp_directory_path() / (scratch_name() + tag + ".input"))
    {
        std::ofstream(path_, std::ios::binary) << contents;
    }
    scratch_file(const scratch_file &) = delete;
    scratch_file &operator=(const scratch_file &) = delete;
    ~scratch_file()
    {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    std::string path() const { return path_.string(); }

  private:
    fs::path path_;
};

// Each whole run starts in an empty working folder, with the folders for a
// user's own files and for temporary files empty too; the program reads and
// writes no files, so they are still empty when the test ends.
class run_in_empty_folders : public ::testing::Test {
  protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / (scratch_name() + "-folders");
        fs::remove_all(root_);
        for (const char *folder : {"work", "home", "tmp"})
            fs::create_directories(root_ / folder);
#ifdef _WIN32
        for (const char *name : {"USERPROFILE", "APPDATA", "LOCALAPPDATA"})
            set_env(name, (root_ / "home").string());
        for (const char *name : {"TEMP", "TMP"})
            set_env(name, (root_ / "tmp").string());
#else
        set_env("HOME", (root_ / "home").string());
        set_env("TMPDIR", (root_ / "tmp").string());
#endif
    }

    void TearDown() override
    {
        for (const char *folder : {"work", "home", "tmp"}) {
            std::vector<std::string> left;
            for (const auto &entry : fs::recursive_directory_iterator(root_ / folder))
                left.push_back(entry.path().lexically_relative(root_).generic_string());
            EXPECT_EQ(left, std::vector<std::string>{}) << "the run left files behind";
        }
        for (const auto &[name, value] : saved_) {
            if (value)
                set_env(name, *value);
            else
                unset_env(name);
        }
        fs::remove_all(root_);
    }

    // A run of the program on this input, in the empty working folder. A
    // later input comes, on POSIX, once the run waits in a read of its
    // input or has ended, whatever a loaded machine makes of the settle
    // time.
    child::request with_input(std::string input) const
    {
        child::request what;
        what.argv = {XYZ_PROGRAM_COMMAND};
        what.input = std::move(input);
        what.limit = run_limit;
        what.working_dir = (root_ / "work").string();
        what.later_when_reading = true;
        return what;
    }

    // Sets a variable of this process, which each run inherits, until the
    // test ends.
    void set_env(const std::string &name, const std::string &value)
    {
        if (saved_.find(name) == saved_.end()) {
            const char *old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
#ifdef _WIN32
        _putenv((name + "=" + value).c_str());
#else
        ::setenv(name.c_str(), value.c_str(), 1);
#endif
    }

  private:
    static void unset_env(const std::string &name)
    {
#ifdef _WIN32
        _putenv((name + "=").c_str());
#else
        ::unsetenv(name.c_str());
#endif
    }

    fs::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

#ifdef _WIN32

// The command interpreter's own PAUSE shows its prompt on standard output
// and, with input from a pipe, returns on a key or at the end of input.
constexpr char prompt[] = "Press any key to continue";

class console_run : public run_in_empty_folders {
  protected:
    // The first line is the zeros, with its line end; the next line is the
    // prompt, and no other has it.
    static void expect_zeros_then_one_pause(const child::result &got)
    {
        const std::size_t first_end = got.out.find('\n');
        ASSERT_NE(first_end, std::string::npos) << "no line: " << got.out;
        EXPECT_EQ(got.out.substr(0, first_end + 1), line("0 0 0")) << got.out;
        const std::string rest = got.out.substr(first_end + 1);
        EXPECT_EQ(rest.compare(0, sizeof prompt - 1, prompt), 0)
            << "the next line is not the prompt: " << got.out;
        EXPECT_EQ(rest.find(prompt, 1), std::string::npos) << got.out;
        EXPECT_EQ(got.err, "");
    }

    // Whether the run had gone past its reading, into PAUSE, by the time
    // the later input came: PAUSE had shown its prompt.
    static bool paused_before_later_input(const child::result &got)
    {
        return got.out_at_later_input.find(prompt) != std::string::npos;
    }

    // PAUSE itself waits for a key on an input that stays open: it gets one
    // once its prompt shows.
    static void answer_pause(child::request &what)
    {
        what.later_input = "k";
        what.later_after = prompt;
    }

    // Each run shows its own prompt: nothing to forget between two runs.
    static void forget_pause_runs() {}

    // The environment that the command interpreter needs to run PAUSE, and
    // nothing else.
    static std::vector<std::string> least_environment()
    {
        std::vector<std::string> least;
        for (const char *name : {"COMSPEC", "SystemRoot", "PATH"})
            if (const char *value = std::getenv(name))
                least.push_back(std::string(name) + "=" + value);
        return least;
    }
};

#else

// Puts a stand-in PAUSE command first on PATH, so that each run shows
// whether the program really handed PAUSE to the command interpreter.
class console_run : public run_in_empty_folders {
  protected:
    void SetUp() override
    {
        run_in_empty_folders::SetUp();
        dir_ = fs::temp_directory_path() / scratch_name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const char *path = std::getenv("PATH");
        old_path_ = path ? path : "";
        use_pause_stand_in(false);
    }

    void TearDown() override
    {
        ::setenv("PATH", old_path_.c_str(), 1);
        fs::remove_all(dir_);
        run_in_empty_folders::TearDown();
    }

    // The environment that the stand-in PAUSE needs, and nothing else.
    std::vector<std::string> least_environment() const { return {"PATH=" + dir_.string()}; }

    // The stand-in appends a line to a log each time it runs; if `speak`,
    // it also writes "PAUSE ran" to the standard output it inherits.
    // `then` is shell run after that, such as "exit 3".
    void use_pause_stand_in(bool speak, const std::string &then = "")
    {
        const fs::path stand_in = dir_ / "PAUSE";
        std::ofstream(stand_in) << "#!/bin/sh\n"
                                << "echo ran >> '" << log_path().string() << "'\n"
                                << (speak ? "echo 'PAUSE ran'\n" : "") << then << "\n";
        fs::permissions(stand_in, fs::perms::owner_all);
        ::setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
    }

    // Nothing named PAUSE on PATH: the shell cannot find the command.
    void use_no_pause_command()
    {
        fs::remove(dir_ / "PAUSE");
        ::setenv("PATH", dir_.c_str(), 1);
    }

    void expect_zeros_then_one_pause(const child::result &got) const
    {
        EXPECT_EQ(got.out, "0 0 0\n");
        EXPECT_EQ(got.err, "");
        EXPECT_EQ(pause_runs(), 1);
    }

    // The stand-in is quick and the harness reaps the run as soon as it
    // ends: a run still going when the later input came had not yet got to
    // the pause command, or waited after it.
    static bool paused_before_later_input(const child::result &got)
    {
        return !got.running_at_later_input;
    }

    // The stand-in reads nothing, so the run needs nothing more.
    static void answer_pause(child::request &) {}

    // Another run of the same test counts its own.
    void forget_pause_runs() const { fs::remove(log_path()); }

    int pause_runs() const
    {
        std::ifstream log(log_path());
        int lines = 0;
        for (std::string line; std::getline(log, line);)
            ++lines;
        return lines;
    }

  private:
    fs::path log_path() const { return dir_ / "pause.log"; }
    fs::path dir_;
    std::string old_path_;
};

#endif

} // namespace console

#endif
