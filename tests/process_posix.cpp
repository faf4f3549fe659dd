// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

#include "process.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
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

// A FIFO in a folder of its own, removed with it.
class scratch_fifo {
  public:
    scratch_fifo()
    {
        char folder[] = "/tmp/xyz-fifo-XXXXXX";
        if (!mkdtemp(folder))
            fail("mkdtemp");
        folder_ = folder;
        path_ = folder_ + "/fifo";
        if (mkfifo(path_.c_str(), 0600) != 0)
            fail("mkfifo");
    }
    scratch_fifo(const scratch_fifo &) = delete;
    scratch_fifo &operator=(const scratch_fifo &) = delete;
    ~scratch_fifo()
    {
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());
    }

    // The FIFO's read end, once a writer has opened it and closed it again:
    // a reader then sees the end of the input at once.
    int reader_whose_writer_closed() const
    {
        int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader < 0)
            return -1;
        owned_fd writer(::open(path_.c_str(), O_WRONLY | O_CLOEXEC));
        if (writer.fd < 0 || fcntl(reader, F_SETFL, 0) != 0) {
            ::close(reader);
            return -1;
        }
        return reader;
    }

  private:
    std::string folder_;
    std::string path_;
};

// A set of signals as /proc/<pid>/status writes it, 16 hex digits with bit
// n - 1 for signal n, less the C library's own signals between the
// standard ones and SIGRTMIN: posix_spawn leaves those ignored in the
// child where this process handles them, and no program can use them.
std::string signal_mask(unsigned long long mask)
{
    for (int signal = 32; signal < SIGRTMIN; ++signal)
        mask &= ~(1ULL << (signal - 1));
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", mask);
    return text;
}

std::string signal_mask(const std::vector<int> &signals)
{
    unsigned long long mask = 0;
    for (int signal : signals)
        mask |= 1ULL << (signal - 1);
    return signal_mask(mask);
}

// Whether the process waits in a read of a pipe: the kernel function it
// sleeps in, as /proc/<pid>/wchan names it ("pipe_read", or
// "anon_pipe_read" from Linux 6.6 on), whatever the program's own
// architecture, qemu's included.
bool reading_a_pipe(pid_t pid)
{
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string function;
    std::getline(wchan, function);
    return function.find("pipe_read") != std::string::npos;
}

// The lines of /proc/<pid>/status that say how the process handles signals.
std::string signal_lines(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string lines;
    for (std::string line; std::getline(status, line);) {
        for (const char *name : {"SigBlk:", "SigIgn:", "SigCgt:"})
            if (line.rfind(name, 0) == 0)
                lines += std::string(name) + "\t" +
                         signal_mask(std::stoull(line.substr(std::strlen(name)), nullptr, 16)) +
                         "\n";
    }
    return lines;
}

int status_of(int wait_status)
{
    if (WIFEXITED(wait_status))
        return WEXITSTATUS(wait_status);
    return 128 + WTERMSIG(wait_status);
}

} // namespace

std::string signals_as_started(const std::vector<int> &ignored, const std::vector<int> &blocked,
                               const std::vector<int> &caught)
{
    return "SigBlk:\t" + signal_mask(blocked) + "\nSigIgn:\t" + signal_mask(ignored) +
           "\nSigCgt:\t" + signal_mask(caught) + "\n";
}

result run(const request &what)
{
    using clock = std::chrono::steady_clock;
    std::signal(SIGPIPE, SIG_IGN);

    pipe_fds in, out, err;
    std::optional<terminal_fds> terminal;
    owned_fd input_file;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    owned_fd other_input;
    std::optional<scratch_fifo> fifo;
    if (what.input_file) {
        input_file.fd = ::open(what.input_file->c_str(), O_RDONLY | O_CLOEXEC);
        if (input_file.fd < 0)
            fail("open of the input file");
        posix_spawn_file_actions_adddup2(&actions, input_file.fd, 0);
    } else {
        switch (what.stdin_from) {
        case source::pipe:
            posix_spawn_file_actions_adddup2(&actions, in.read.fd, 0);
            break;
        case source::closed:
            posix_spawn_file_actions_addclose(&actions, 0);
            break;
        case source::directory:
            other_input.fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            break;
        case source::write_only:
            other_input.fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            break;
        case source::null_device:
            other_input.fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            break;
        case source::closed_fifo:
            fifo.emplace();
            other_input.fd = fifo->reader_whose_writer_closed();
            break;
        }
        if (what.stdin_from != source::pipe && what.stdin_from != source::closed) {
            if (other_input.fd < 0)
                fail("open of the standard input");
            posix_spawn_file_actions_adddup2(&actions, other_input.fd, 0);
        }
    }
    if (!what.working_dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, what.working_dir.c_str());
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
    case output::broken_pipe: // nobody reads it: a write raises SIGPIPE
        posix_spawn_file_actions_adddup2(&actions, out.write.fd, 1);
        out.read.close();
        break;
    }
    posix_spawn_file_actions_adddup2(&actions, terminal ? terminal->slave.fd : err.write.fd, 2);

    std::vector<char *> argv;
    for (const std::string &arg : what.argv)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    // The child starts with the signals as a shell gives them, whatever
    // this process has (it ignores SIGPIPE, and a shell's background job
    // has SIGINT and SIGQUIT ignored): each signal's default action but
    // those asked to be ignored, and only the asked ones blocked. A signal
    // is ignored across exec only if it is ignored here.
    for (int signal : what.ignored_signals)
        std::signal(signal, SIG_IGN);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigfillset(&defaults);
    for (int signal : what.ignored_signals)
        sigdelset(&defaults, signal);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal : what.blocked_signals)
        sigaddset(&blocked, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &blocked);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char *> environment;
    if (what.environment) {
        for (const std::string &variable : *what.environment)
            environment.push_back(const_cast<char *>(variable.c_str()));
        environment.push_back(nullptr);
    }

    pid_t pid = -1;
    int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(),
                              what.environment ? environment.data() : environ);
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
        if (later_pending && !later_due && what.later_when_reading) {
            reap(WNOHANG);
            if (exited || reading_a_pipe(pid))
                later_due = now;
        } else if (later_pending && !later_due &&
                   got.out.find(what.later_after) != std::string::npos) {
            later_due = now + what.later_delay;
        }
        if (later_pending && later_due && now >= *later_due) {
            later_pending = false;
            got.signals_at_later_input = signal_lines(pid);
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
