#include "pty/pty_process.h"

#include "common/environment.h"
#include "common/os_error.h"
#include "common/process_reaper.h"
#include "common/utf8.h"
#include "pty/shell_launch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace bw::pty {

PtyError PtyError::from_errno(int number)
{
    return { number, os_error_text(number) };
}

namespace {

constexpr std::size_t read_size = 65536;

// Everything the child needs, built before the fork: between fork and exec the child may only call
// async-signal-safe functions, so it must not allocate or read the environment itself.
struct Launch {
    std::string directory;
    ShellProgram shell;
    std::string login_flag = "-l";
    std::vector<std::string> environment;
    // The start of the line the terminal shows when the shell cannot be executed.
    std::string failure_prefix;
    // One past the highest descriptor the host may hold, for closing them one by one where the
    // system cannot close a range.
    int descriptor_limit = 1024;
};

Launch prepare_launch(std::string_view working_directory)
{
    Launch launch;
    launch.directory = working_directory;
    launch.shell = choose_shell();
    launch.environment = shell_environment(current_environment(), launch.shell);
    launch.failure_prefix = "brindlewick: cannot start " + launch.shell.path + ": ";
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        launch.descriptor_limit = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
    else
        launch.descriptor_limit = 1 << 20;
    return launch;
}

// Closes every descriptor above standard error: the shell and everything started in the terminal
// must hold nothing of the host's (files, sockets, other terminals), whether or not whoever opened
// it asked for close-on-exec. Async-signal-safe.
void close_inherited_descriptors(int limit)
{
    if (::close_range(3, ~0U, 0) == 0)
        return;
    for (int fd = 3; fd < limit; ++fd)
        ::close(fd);
}

void write_all(int fd, const char* text, std::size_t length)
{
    while (length > 0) {
        ssize_t count = ::write(fd, text, length);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        text += count;
        length -= static_cast<std::size_t>(count);
    }
}

// The child between fork and exec: only async-signal-safe calls, and it never returns.
[[noreturn]] void run_child(int master, int slave, const Launch& launch, char* const* argv, char* const* envp)
{
    // The host ignores some signals (GLib ignores SIGPIPE process-wide) and its threads may block
    // some; ignored signals and the mask survive exec, and a shell cannot undo an ignore it
    // inherited, so programs in the terminal get their default signal behaviour back here.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
        ::signal(signal_number, SIG_DFL);
    sigset_t nothing_blocked;
    ::sigemptyset(&nothing_blocked);
    ::sigprocmask(SIG_SETMASK, &nothing_blocked, nullptr);

    ::close(master);
    if (::setsid() < 0)
        ::_exit(1);
    if (::ioctl(slave, TIOCSCTTY, 0) < 0)
        ::_exit(1);
    for (int stream = 0; stream <= 2; ++stream) {
        if (::dup2(slave, stream) < 0)
            ::_exit(1);
    }
    if (slave <= 2)
        ::fcntl(slave, F_SETFD, 0); // dup2 onto itself keeps close-on-exec; the shell needs this stream
    close_inherited_descriptors(launch.descriptor_limit); // the slave's own descriptor among them
    [[maybe_unused]] int ignored = ::chdir(launch.directory.c_str());
    ::execve(launch.shell.path.c_str(), argv, envp);

    // The user would otherwise see an empty terminal and never learn why. strerrordesc_np only
    // looks the text up in a table, so unlike strerror it is safe here.
    int error = errno;
    const char* reason = ::strerrordesc_np(error);
    write_all(2, launch.failure_prefix.data(), launch.failure_prefix.size());
    if (reason)
        write_all(2, reason, std::strlen(reason));
    write_all(2, "\n", 1);
    ::_exit(127);
}

// Output as text: a character cut off at the end is kept in `pending` for the next read; anything
// else ill-formed becomes U+FFFD, whether or not such bytes come before the cut character.
std::string complete_text(std::vector<unsigned char>& pending, std::span<const unsigned char> data)
{
    std::size_t cut = utf8::cut_tail_length(data);
    std::span<const unsigned char> whole = data.first(data.size() - cut);
    std::string text = utf8::is_valid(whole) ? std::string(reinterpret_cast<const char*>(whole.data()), whole.size())
                                             : utf8::decode_lossy(whole);
    pending.assign(data.end() - static_cast<std::ptrdiff_t>(cut), data.end());
    return text;
}

}

std::expected<PtyProcess, PtyError> PtyProcess::spawn(std::string_view working_directory)
{
    if (working_directory.find('\0') != std::string_view::npos)
        return std::unexpected(PtyError { EINVAL, "the working directory contains a NUL character" });

    Launch launch = prepare_launch(working_directory);
    char* argv[] = { launch.shell.name.data(), launch.login_flag.data(), nullptr };
    std::vector<char*> envp;
    for (std::string& each : launch.environment)
        envp.push_back(each.data());
    envp.push_back(nullptr);

    int master_fd = -1, slave_fd = -1;
    winsize size { .ws_row = 40, .ws_col = 120, .ws_xpixel = 0, .ws_ypixel = 0 };
    if (::openpty(&master_fd, &slave_fd, nullptr, nullptr, &size) < 0)
        return std::unexpected(PtyError::from_errno(errno));
    UniqueFd master(master_fd), slave(slave_fd);
    // Other children of the host (later shells, tools) must not inherit this terminal: a shell whose
    // master stays open elsewhere would never be hung up.
    ::fcntl(master.get(), F_SETFD, FD_CLOEXEC);
    ::fcntl(slave.get(), F_SETFD, FD_CLOEXEC);

    pid_t pid = ::fork();
    if (pid < 0)
        return std::unexpected(PtyError::from_errno(errno));
    if (pid == 0)
        run_child(master.get(), slave.get(), launch, argv, envp.data());

    slave.reset();
    PtyProcess process(std::move(master), pid);
    int flags = ::fcntl(process.m_master.get(), F_GETFL);
    if (flags < 0 || ::fcntl(process.m_master.get(), F_SETFL, flags | O_NONBLOCK) < 0)
        return std::unexpected(PtyError::from_errno(errno)); // ending `process` stops the shell again
    return process;
}

PtyProcess::PtyProcess(PtyProcess&& other) noexcept
    : m_pending(std::move(other.m_pending))
    , m_master(std::move(other.m_master))
    , m_pid(std::exchange(other.m_pid, -1))
{
}

PtyProcess& PtyProcess::operator=(PtyProcess&& other) noexcept
{
    if (this != &other) {
        end();
        m_pending = std::move(other.m_pending);
        m_master = std::move(other.m_master);
        m_pid = std::exchange(other.m_pid, -1);
    }
    return *this;
}

PtyProcess::~PtyProcess()
{
    end();
}

void PtyProcess::end()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGTERM);
    // Closing the master hangs up the terminal; that ends interactive shells, which ignore SIGTERM.
    m_master.reset();
    reap_in_background(std::exchange(m_pid, -1));
}

std::expected<std::string, PtyError> PtyProcess::read()
{
    // A pseudo-terminal hands out at most a line discipline buffer (about 4 KiB on Linux) per read,
    // so reading continues until the 64 KiB are full or nothing more is waiting; one poll of a busy
    // terminal then takes what it may take.
    unsigned char buffer[read_size];
    std::size_t filled = 0;
    while (filled < sizeof buffer) {
        ssize_t count = ::read(m_master.get(), buffer + filled, sizeof buffer - filled);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            if (filled > 0)
                break; // what was read is delivered; a lasting error shows on the next read
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return std::string();
            return std::unexpected(PtyError::from_errno(errno));
        }
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    std::span<const unsigned char> fresh(buffer, filled);
    if (m_pending.empty())
        return complete_text(m_pending, fresh);
    std::vector<unsigned char> data = std::move(m_pending);
    m_pending.clear();
    data.insert(data.end(), fresh.begin(), fresh.end());
    return complete_text(m_pending, data);
}

std::expected<void, PtyError> PtyProcess::write(std::span<const unsigned char> bytes,
                                                std::chrono::milliseconds stall_limit)
{
    auto last_progress = std::chrono::steady_clock::now();
    while (!bytes.empty()) {
        ssize_t count = ::write(m_master.get(), bytes.data(), bytes.size());
        if (count > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(count));
            last_progress = std::chrono::steady_clock::now();
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return std::unexpected(PtyError::from_errno(errno));
        // The terminal's input buffer is full: wait for the shell to read.
        if (std::chrono::steady_clock::now() - last_progress >= stall_limit) {
            return std::unexpected(PtyError { EAGAIN, "the shell did not read its input for " +
                                                          std::to_string(stall_limit.count()) +
                                                          " ms: " + os_error_text(EAGAIN) });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

std::expected<std::size_t, PtyError> PtyProcess::write_some(std::span<const unsigned char> bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = ::write(m_master.get(), bytes.data() + written, bytes.size() - written);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count == 0 || errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        if (written > 0)
            break; // what was taken counts; the error shows again on the next write
        return std::unexpected(PtyError::from_errno(errno));
    }
    return written;
}

pid_t PtyProcess::foreground_group() const
{
    // On Linux the master end answers for the terminal's foreground as well as the slave would.
    pid_t group = ::tcgetpgrp(m_master.get());
    return group > 0 ? group : -1;
}

std::expected<void, PtyError> PtyProcess::resize(std::uint16_t cols, std::uint16_t rows)
{
    winsize size { .ws_row = rows, .ws_col = cols, .ws_xpixel = 0, .ws_ypixel = 0 };
    if (::ioctl(m_master.get(), TIOCSWINSZ, &size) < 0)
        return std::unexpected(PtyError::from_errno(errno));
    return {};
}

}
