// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

#ifndef XYZ_TESTS_PROCESS_H
#define XYZ_TESTS_PROCESS_H

// Runs a program as a child process with its standard streams under the
// test's control, for tests that check a whole run from the outside.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace child {

enum class output { pipe, unwritable, closed };

struct request {
    std::vector<std::string> argv; // argv[0]: path of the program
    std::string input;             // written to standard input at once
    // Written `later_delay` after standard output first shows `later_after`
    // (at once, if that is empty), recording whether the child still ran.
    std::optional<std::string> later_input;
    std::string later_after;
    std::chrono::milliseconds later_delay{0};
    // Keep standard input open until the child ends instead of closing it
    // after the input, as an idle interactive user would.
    bool hold_stdin_open = false;
    output stdout_to = output::pipe;
    std::chrono::milliseconds limit{std::chrono::seconds(60)}; // then the child is killed
};

struct result {
    int exit_status = -1;
    std::string out;
    std::string err;
    bool timed_out = false;
    bool running_at_later_input = false;
};

result run(const request &what);

} // namespace child

#endif
