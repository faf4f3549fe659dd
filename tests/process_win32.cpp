// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

#include "process.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <windows.h>

namespace child {
namespace {

[[noreturn]] void fail(const char *what)
{
    throw std::runtime_error(std::string(what) + " failed, error " +
                             std::to_string(GetLastError()));
}

class handle {
  public:
    handle() = default;
    handle(const handle &) = delete;
    handle &operator=(const handle &) = delete;
    ~handle() { close(); }
    HANDLE *out() { return &h_; }
    HANDLE get() const { return h_; }
    void close()
    {
        if (h_ != nullptr)
            CloseHandle(h_);
        h_ = nullptr;
    }

  private:
    HANDLE h_ = nullptr;
};

// A pipe whose one end the child inherits: the read end if `child_reads`,
// else the write end. The other end stays with this process only.
void make_pipe(handle &read, handle &write, bool child_reads)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(read.out(), write.out(), &inherit, 0))
        fail("CreatePipe");
    if (!SetHandleInformation(child_reads ? write.get() : read.get(), HANDLE_FLAG_INHERIT, 0))
        fail("SetHandleInformation");
}

void write_all(HANDLE h, const std::string &text)
{
    DWORD written = 0;
    for (std::size_t done = 0; done < text.size(); done += written)
        if (!WriteFile(h, text.data() + done, static_cast<DWORD>(text.size() - done), &written,
                       nullptr))
            return; // the child has gone; what it did not read is moot
}

// Text a reader thread collects while another waits for some of it.
struct collected {
    std::mutex lock;
    std::condition_variable grew;
    std::string text;
    bool ended = false;
};

void read_all(HANDLE h, collected &into)
{
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        std::lock_guard<std::mutex> hold(into.lock);
        into.text.append(buffer, n);
        into.grew.notify_all();
    }
    std::lock_guard<std::mutex> hold(into.lock);
    into.ended = true;
    into.grew.notify_all();
}

DWORD milliseconds(std::chrono::milliseconds d) { return static_cast<DWORD>(d.count()); }

// One argument as the C runtime's parser reads it back: in quotes, with
// each quote escaped and the backslashes before a quote, or before the
// closing one, doubled.
std::string quoted(const std::string &arg)
{
    std::string text = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        text.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, '\\');
    return text + "\"";
}

// NAME=value strings as CreateProcess takes an environment.
std::string environment_block(const std::vector<std::string> &variables)
{
    std::string block;
    for (const std::string &variable : variables)
        block += variable + '\0';
    return block + '\0';
}

// A file or folder opened for reading, inheritable.
void open_for_child(handle &h, const char *path, DWORD flags)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    *h.out() = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, flags, nullptr);
    if (h.get() == INVALID_HANDLE_VALUE) {
        *h.out() = nullptr;
        fail("CreateFile");
    }
}

// A child inherits every inheritable handle of this process: the ends of
// one child's pipes are inheritable only while this is held, so that no
// other child, started at the same time, keeps them open.
std::mutex inheritable_handles;

} // namespace

result run(const request &what)
{
    std::unique_lock<std::mutex> starting(inheritable_handles);
    handle in_read, in_write, out_read, out_write, err_read, err_write, sink_read, sink_write;
    handle input_file, other_input;
    make_pipe(in_read, in_write, true);
    make_pipe(out_read, out_write, false);
    make_pipe(err_read, err_write, false);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read.get();
    if (what.input_file) {
        // An inherited handle shares its file pointer with the child's.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        *input_file.out() = CreateFileA(what.input_file->c_str(), GENERIC_READ, FILE_SHARE_READ,
                                        &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (input_file.get() == INVALID_HANDLE_VALUE) {
            *input_file.out() = nullptr;
            fail("CreateFile of the input file");
        }
        startup.hStdInput = input_file.get();
    } else {
        switch (what.stdin_from) {
        case source::pipe:
            break;
        case source::closed:
            startup.hStdInput = INVALID_HANDLE_VALUE;
            break;
        case source::directory:
            open_for_child(other_input, ".", FILE_FLAG_BACKUP_SEMANTICS);
            startup.hStdInput = other_input.get();
            break;
        case source::write_only: // the write end of a pipe: every read fails
            make_pipe(sink_read, sink_write, false);
            startup.hStdInput = sink_write.get();
            break;
        case source::null_device:
            open_for_child(other_input, "NUL", 0);
            startup.hStdInput = other_input.get();
            break;
        case source::closed_fifo:
            in_write.close();
            break;
        }
    }
    startup.hStdError = err_write.get();
    switch (what.stdout_to) {
    case output::pipe:
        startup.hStdOutput = out_write.get();
        break;
    case output::unwritable: // the read end of a pipe: every write fails
        make_pipe(sink_read, sink_write, true);
        startup.hStdOutput = sink_read.get();
        break;
    case output::closed:
        startup.hStdOutput = INVALID_HANDLE_VALUE;
        break;
    case output::terminal:
    case output::broken_pipe:
        throw std::invalid_argument("no terminal output and no SIGPIPE on Windows");
    }

    std::string command_line;
    for (const std::string &arg : what.argv)
        command_line += (command_line.empty() ? "" : " ") + quoted(arg);
    std::string environment;
    if (what.environment)
        environment = environment_block(*what.environment);

    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0,
                        what.environment ? environment.data() : nullptr,
                        what.working_dir.empty() ? nullptr : what.working_dir.c_str(), &startup,
                        &process))
        fail("CreateProcess");
    handle process_handle, thread_handle;
    *process_handle.out() = process.hProcess;
    *thread_handle.out() = process.hThread;
    in_read.close();
    out_write.close();
    err_write.close();
    sink_read.close();
    sink_write.close();
    other_input.close();
    if (input_file.get() != nullptr)
        SetHandleInformation(input_file.get(), HANDLE_FLAG_INHERIT, 0);
    starting.unlock();

    const auto deadline = std::chrono::steady_clock::now() + what.limit;
    result got;
    collected out, err;
    std::thread out_reader(read_all, out_read.get(), std::ref(out));
    std::thread err_reader(read_all, err_read.get(), std::ref(err));

    write_all(in_write.get(), what.input);
    if (what.later_input) {
        std::unique_lock<std::mutex> hold(out.lock);
        out.grew.wait_until(hold, deadline, [&] {
            return out.ended || out.text.find(what.later_after) != std::string::npos;
        });
        const bool shown = out.text.find(what.later_after) != std::string::npos;
        hold.unlock();
        if (shown) {
            got.running_at_later_input =
                WaitForSingleObject(process.hProcess, milliseconds(what.later_delay)) ==
                WAIT_TIMEOUT;
            hold.lock();
            got.out_at_later_input = out.text;
            hold.unlock();
            write_all(in_write.get(), *what.later_input);
        }
    }
    if (!what.hold_stdin_open)
        in_write.close();

    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (WaitForSingleObject(process.hProcess,
                            milliseconds(std::max(left, std::chrono::milliseconds(0)))) ==
        WAIT_TIMEOUT) {
        got.timed_out = true;
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    in_write.close();
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    got.exit_status = static_cast<int>(status);

    // The readers end when every copy of the pipes' write ends is closed,
    // including those the program's own children inherited.
    out_reader.join();
    err_reader.join();
    got.out = std::move(out.text);
    got.err = std::move(err.text);
    if (what.input_file && !got.timed_out) {
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(input_file.get(), buffer, sizeof buffer, &n, nullptr) && n > 0)
            got.left_in_file.append(buffer, n);
    }
    return got;
}

} // namespace child
