// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

#include "process.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

namespace child {
namespace {

[[noreturn]] void fail(const char *what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void close_fd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

struct owned_fd {
    int fd = -1;
    owned_fd() = default;
    explicit owned_fd(int fd_) : fd(fd_) {}
    owned_fd(const owned_fd &) = delete;
    owned_fd &operator=(const owned_fd &) = delete;
    ~owned_fd() { close(); }
    void close() { close_fd(fd); }
};

// Every descriptor made here is close-on-exec, so the child holds only the
// ones it is given.
struct pipe_fds {
    owned_fd read;
    owned_fd write;
    pipe_fds()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            fail("pipe2");
        read.fd = fds[0];
        write.fd = fds[1];
    }
};

// A pseudo-terminal: the child writes to `slave`, the test reads `master`.
struct terminal_fds {
    owned_fd master;
    owned_fd slave;
    terminal_fds()
    {
        master.fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master.fd < 0)
            fail("posix_openpt");
        if (grantpt(master.fd) != 0 || unlockpt(master.fd) != 0)
            fail("grantpt");
        char name[128];
        if (ptsname_r(master.fd, name, sizeof name) != 0)
            fail("ptsname_r");
        slave.fd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave.fd < 0)
            fail("open of the terminal's slave");
    }
};

void write_all(int fd, const std::string &text)
{
    const char *p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return; // the child has gone; what it did not read is moot
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

std::string read_rest(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            return text;
    }
}

int status_of(int wait_status)
{
    if (WIFEXITED(wait_status))
        return WEXITSTATUS(wait_status);
    return 128 + WTERMSIG(wait_status);
}

} // namespace

result run(const request &what)
{
    using clock = std::chrono::steady_clock;
    std::signal(SIGPIPE, SIG_IGN);

    pipe_fds in, out, err;
    std::optional<terminal_fds> terminal;
    owned_fd input_file;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (what.input_file) {
        input_file.fd = ::open(what.input_file->c_str(), O_RDONLY | O_CLOEXEC);
        if (input_file.fd < 0)
            fail("open of the input file");
        posix_spawn_file_actions_adddup2(&actions, input_file.fd, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, in.read.fd, 0);
    }
    if (what.stdin_from_terminal && what.stdout_to != output::terminal)
        throw std::invalid_argument("stdin_from_terminal needs stdout_to terminal");
    switch (what.stdout_to) {
    case output::pipe:
        posix_spawn_file_actions_adddup2(&actions, out.write.fd, 1);
        break;
    case output::terminal:
        terminal.emplace();
        posix_spawn_file_actions_adddup2(&actions, terminal->slave.fd, 1);
        if (what.stdin_from_terminal) {
            termios settings{};
            if (tcgetattr(terminal->slave.fd, &settings) != 0)
                fail("tcgetattr");
            settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            if (tcsetattr(terminal->slave.fd, TCSANOW, &settings) != 0)
                fail("tcsetattr");
            posix_spawn_file_actions_adddup2(&actions, terminal->slave.fd, 0);
        }
        break;
    case output::unwritable:
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
        break;
    case output::closed:
        posix_spawn_file_actions_addclose(&actions, 1);
        break;
    }
    posix_spawn_file_actions_adddup2(&actions, terminal ? terminal->slave.fd : err.write.fd, 2);

    std::vector<char *> argv;
    for (const std::string &arg : what.argv)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    // The child starts with SIGINT and SIGQUIT as a terminal's shell gives
    // them, whatever this process inherited (a shell's background job has
    // them ignored).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        errno = spawned;
        fail("posix_spawn");
    }
    in.read.close();
    out.write.close();
    err.write.close();
    if (terminal) {
        // Read the master in place of the pipe. Once the child and its
        // children have closed the slave, reading it fails with EIO: that
        // is the end of the output.
        terminal->slave.close();
        out.read.close();
        std::swap(out.read.fd, terminal->master.fd);
    }

    const auto start = clock::now();
    result got;
    // At a terminal, what is typed goes to its master.
    write_all(what.stdin_from_terminal ? out.read.fd : in.write.fd, what.input);
    bool later_pending = what.later_input.has_value();
    std::optional<clock::time_point> later_due;
    if (!later_pending && !what.hold_stdin_open)
        in.write.close();

    bool exited = false;
    auto reap = [&](int options) {
        int wait_status = 0;
        if (!exited && waitpid(pid, &wait_status, options) == pid) {
            exited = true;
            got.exit_status = status_of(wait_status);
            got.term_signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
        }
    };

    std::array<std::pair<int *, std::string *>, 2> streams{
        {{&out.read.fd, &got.out}, {&err.read.fd, &got.err}}};
    while (!exited || out.read.fd >= 0 || err.read.fd >= 0) {
        const auto now = clock::now();
        if (now - start > what.limit) {
            if (!exited) {
                got.timed_out = true;
                ::kill(pid, SIGKILL);
                reap(0);
            }
            break;
        }
        if (later_pending && !later_due && got.out.find(what.later_after) != std::string::npos)
            later_due = now + what.later_delay;
        if (later_pending && later_due && now >= *later_due) {
            later_pending = false;
            reap(WNOHANG);
            got.running_at_later_input = !exited;
            got.out_at_later_input = got.out;
            if (what.later_signal != 0 && !exited)
                ::kill(pid, what.later_signal);
            write_all(in.write.fd, *what.later_input);
            if (!what.hold_stdin_open)
                in.write.close();
        }

        std::array<pollfd, 2> fds{};
        for (std::size_t i = 0; i < streams.size(); ++i)
            fds[i] = {*streams[i].first, POLLIN, 0};
        ::poll(fds.data(), fds.size(), 20);
        for (std::size_t i = 0; i < streams.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0)
                streams[i].second->append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                close_fd(*streams[i].first);
        }
        reap(WNOHANG);
        if (exited)
            in.write.close();
    }
    if (input_file.fd >= 0 && exited)
        got.left_in_file = read_rest(input_file.fd);
    return got;
}

} // namespace child
