// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

#include "process.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace child {
namespace {

[[noreturn]] void fail(const char *what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

struct pipe_fds {
    int read = -1;
    int write = -1;
    pipe_fds()
    {
        int fds[2];
        // Close-on-exec, so the child holds only the ends it is given.
        if (pipe2(fds, O_CLOEXEC) != 0)
            fail("pipe2");
        read = fds[0];
        write = fds[1];
    }
    pipe_fds(const pipe_fds &) = delete;
    pipe_fds &operator=(const pipe_fds &) = delete;
    ~pipe_fds()
    {
        close_read();
        close_write();
    }
    void close_read() { close_fd(read); }
    void close_write() { close_fd(write); }
    static void close_fd(int &fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, 0);
    switch (what.stdout_to) {
    case output::pipe:
        posix_spawn_file_actions_adddup2(&actions, out.write, 1);
        break;
    case output::unwritable:
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
        break;
    case output::closed:
        posix_spawn_file_actions_addclose(&actions, 1);
        break;
    }
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);

    std::vector<char *> argv;
    for (const std::string &arg : what.argv)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        errno = spawned;
        fail("posix_spawn");
    }
    in.close_read();
    out.close_write();
    err.close_write();

    const auto start = clock::now();
    result got;
    write_all(in.write, what.input);
    bool later_pending = what.later_input.has_value();
    std::optional<clock::time_point> later_due;
    if (!later_pending && !what.hold_stdin_open)
        in.close_write();

    bool exited = false;
    auto reap = [&](int options) {
        int wait_status = 0;
        if (!exited && waitpid(pid, &wait_status, options) == pid) {
            exited = true;
            got.exit_status = status_of(wait_status);
        }
    };

    std::array<std::pair<int *, std::string *>, 2> streams{
        {{&out.read, &got.out}, {&err.read, &got.err}}};
    while (!exited || out.read >= 0 || err.read >= 0) {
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
            write_all(in.write, *what.later_input);
            if (!what.hold_stdin_open)
                in.close_write();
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
                pipe_fds::close_fd(*streams[i].first);
        }
        reap(WNOHANG);
        if (exited)
            in.close_write();
    }
    return got;
}

} // namespace child
