// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

#ifndef XYZ_TESTS_PROCESS_H
#define XYZ_TESTS_PROCESS_H

// Runs a program as a child process with its standard streams under the
// test's control, for tests that check a whole run from the outside.

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace child {

// Where the child's standard output goes. `terminal` (POSIX only): a
// pseudo-terminal that takes standard error too, so `out` is what a user
// at a terminal sees, in the order it came.
enum class output { pipe, terminal, unwritable, closed, broken_pipe };

// What the child's standard input is, when it is neither the pipe that
// takes `input` nor `input_file`: each a way a read can fail or end.
enum class source { pipe, closed, directory, write_only, null_device, closed_fifo };

struct request {
    std::vector<std::string> argv; // argv[0]: path of the program
    std::string input;             // written to standard input at once
    // If set, standard input is this regular file instead of a pipe, and
    // `input` is not used; what the child leaves unread of the same open
    // file is read back into `left_in_file` once it has ended.
    std::optional<std::string> input_file;
    source stdin_from = source::pipe;
    // The child's environment, as NAME=value strings; unset: this
    // process's own.
    std::optional<std::vector<std::string>> environment;
    // The child's working folder; empty: this process's own.
    std::string working_dir;
    // POSIX only. The child starts with every signal's default action and
    // no signal blocked, as a shell starts a program, except these: ignored,
    // as nohup leaves SIGHUP, and blocked, as a parent's mask may be.
    std::vector<int> ignored_signals;
    std::vector<int> blocked_signals;
    // Written `later_delay` after standard output first shows `later_after`
    // (at once, if that is empty), recording whether the child still ran.
    std::optional<std::string> later_input;
    std::string later_after;
    std::chrono::milliseconds later_delay{0};
    // POSIX only: in place of the delay, the later input comes once the
    // child has ended or waits in a read of its standard input, however
    // long it takes to get there (a loaded machine, an emulator).
    bool later_when_reading = false;
    // POSIX only: a signal sent to the child just before the later input,
    // as a user's Ctrl-C at a terminal sends SIGINT; 0 for none.
    int later_signal = 0;
    // Keep standard input open until the child ends instead of closing it
    // after the input (or the later input), as an idle interactive user
    // would.
    bool hold_stdin_open = false;
    output stdout_to = output::pipe;
    // POSIX only, with `stdout_to` terminal: standard input is the same
    // terminal, as for a user who types at it; `input` is typed there, with
    // no echo, so that `out` is what the program itself wrote.
    bool stdin_from_terminal = false;
    // Then the child is killed: a run that waits when it should not fails
    // in seconds rather than at CTest's timeout.
    std::chrono::milliseconds limit{std::chrono::seconds(5)};
};

struct result {
    int exit_status = -1; // 128 + the signal where one ended the child
    int term_signal = 0;  // POSIX only: the signal that ended it, or 0
    std::string out;
    std::string err;
    bool timed_out = false;
    bool running_at_later_input = false;
    std::string out_at_later_input; // standard output as read by then
    std::string left_in_file;
    // POSIX only: the SigBlk, SigIgn and SigCgt lines of the child's
    // /proc/<pid>/status as they were when the later input came.
    std::string signals_at_later_input;
};

#ifndef _WIN32
// The child's signal lines of /proc/<pid>/status for a child started with
// these ignored and blocked signals that catches only `caught`: what a
// program that leaves its signals alone shows.
std::string signals_as_started(const std::vector<int> &ignored, const std::vector<int> &blocked,
                               const std::vector<int> &caught);
#endif

result run(const request &what);

// Runs each request, `at_once` at a time, for properties over many runs
// that each wait a while; the results in the order of the requests.
inline std::vector<result> run_all(const std::vector<request> &what, unsigned at_once)
{
    std::vector<result> got(what.size());
    std::atomic<std::size_t> next{0};
    std::mutex failure_lock;
    std::exception_ptr failure;
    auto work = [&] {
        for (std::size_t i; (i = next++) < what.size();) {
            try {
                got[i] = run(what[i]);
            } catch (...) {
                std::lock_guard<std::mutex> hold(failure_lock);
                failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> workers;
    for (unsigned n = 0; n < at_once && n < what.size(); ++n)
        workers.emplace_back(work);
    for (std::thread &worker : workers)
        worker.join();
    if (failure)
        std::rethrow_exception(failure);
    return got;
}

} // namespace child

#endif
