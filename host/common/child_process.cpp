/*
 * Starts a program with posix_spawn, connects its standard streams, collects its output and sees
 * that the ended process is reaped. spawn() builds the environment, finds the program on the PATH
 * in it, prepares pipes and signal settings, and hands back an object holding the pid and the
 * host's pipe ends. From there the path leads to a wait, with or without reading the output, or to
 * the background reaper. The shared state is m_pid: above zero while the child is still to be
 * reaped here, -1 once it was waited for or given away. The methods check it before they signal or
 * wait, because a reaped pid may be reused by another process.
 */
#include "common/child_process.h"

#include "common/environment.h"
#include "common/os_error.h"
#include "common/process_reaper.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bw {

namespace {

// Starts from the host's environment, so a variable the options do not mention is passed on
// unchanged. With two changes to one name, the later one wins.
Environment child_environment(const SpawnOptions& options)
{
    Environment env = current_environment();
    for (const auto& [name, value] : options.environment)
        set_variable(env, name, value ? std::optional<std::string_view>(*value) : std::nullopt);
    return env;
}

// Splits the raw waitpid status: a child that calls exit(3) gives code 3 and signal 0, one ended
// by SIGKILL gives no code and signal 9.
ExitStatus decode_status(int status)
{
    if (WIFEXITED(status))
        return { WEXITSTATUS(status), 0 };
    return { std::nullopt, WIFSIGNALED(status) ? WTERMSIG(status) : 0 };
}

// Owns the posix_spawn attribute objects for the duration of one spawn.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    // A copy would destroy the same spawn objects twice.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

// Close-on-exec is set in the same call that makes the pipe: set afterwards, a program started by
// another thread in between could inherit an end and keep the reader from ever seeing the end of
// the stream.
std::expected<Pipe, int> make_pipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::unexpected(errno);
    return Pipe { UniqueFd(fds[0]), UniqueFd(fds[1]) };
}

// A descriptor that becomes readable when the process ends, or a closed one where the kernel has
// none (then the caller looks again at short intervals). Called through syscall(): glibc 2.36
// declares the wrapper without C linkage.
UniqueFd open_pidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
    (void)pid;
    return UniqueFd();
#endif
}

// Time left as a poll() timeout, rounded down, so under one millisecond counts as expired. It is
// capped at a minute to fit an int, so callers must loop: with 150 s left they poll for 60 s, 60 s
// and then 30 s. A result of 0 always means the deadline is reached, since the cap never yields
// it.
int milliseconds_until(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
}

// Whole seconds are shown as seconds: 2000 ms reads "2 s", while 1500 ms stays "1500 ms".
std::string time_limit_error(std::chrono::milliseconds limit)
{
    long long ms = limit.count();
    return "no answer within " + (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms") +
           "; the program was stopped";
}

}

std::expected<std::filesystem::path, int> find_program(std::string_view program, std::string_view search_path)
{
    if (program.empty())
        return std::unexpected(ENOENT);
    // Returned without a look at the disk; if the file is missing or not executable, posix_spawn
    // reports it.
    if (program.find('/') != std::string_view::npos)
        return std::filesystem::path(program);
    // Remembers the more telling failure: with /a:/b, a non-executable match in /a and nothing in
    // /b gives EACCES, but an executable one in /b is still found and returned.
    int error = ENOENT;
    for (std::string_view dir : split_list(search_path)) {
        std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : std::string(dir)) / program;
        struct stat st { };
        // Folders are passed over by the regular-file test; they usually carry the execute bit
        // too, so access() alone would accept them.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
            error = EACCES;
        }
    }
    return std::unexpected(error);
}

std::expected<ChildProcess, std::string> ChildProcess::spawn(const SpawnOptions& options)
{
    Environment env = child_environment(options);
    std::string search_path = std::string(lookup(env, "PATH").value_or(default_search_path()));
    auto program = find_program(options.program, search_path);
    if (!program)
        return std::unexpected(os_error_text(program.error()));

    SpawnSetup setup;
    // Its pid stays -1 until the spawn succeeds, so the early returns below only close pipe ends
    // and have no process to kill.
    ChildProcess child;
    // Child ends of the pipes; they are closed in the host once the child holds its copies.
    UniqueFd child_ends[3];
    ChildStream streams[3] = { options.stdin_stream, options.stdout_stream, options.stderr_stream };
    UniqueFd* host_ends[3] = { &child.m_stdin, &child.m_stdout, &child.m_stderr };
    // The index is also the descriptor number in the child. File actions run there in the order
    // they were added, so the copies onto 0 to 2 must come before the closing of everything from 3
    // up, which would otherwise close the pipe ends they copy from. An inherited stream needs no
    // action.
    for (int target = 0; target < 3; ++target) {
        int rc = 0;
        if (streams[target] == ChildStream::Pipe) {
            auto pipe = make_pipe();
            if (!pipe)
                return std::unexpected(os_error_text(pipe.error()));
            // stdin: the child reads, the host writes; stdout and stderr the other way round.
            *host_ends[target] = target == 0 ? std::move(pipe->write) : std::move(pipe->read);
            // Held in the array until spawn() returns: the descriptor must still be open when
            // posix_spawn runs, and must be closed afterwards, or the host's own write end would
            // keep its reads of stdout and stderr from ever ending.
            child_ends[target] = target == 0 ? std::move(pipe->read) : std::move(pipe->write);
            rc = posix_spawn_file_actions_adddup2(&setup.actions, child_ends[target].get(), target);
        } else if (streams[target] == ChildStream::Null) {
            rc = posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null",
                                                  target == 0 ? O_RDONLY : O_WRONLY, 0);
        }
        if (rc != 0)
            return std::unexpected(os_error_text(rc));
    }
    // Descriptors the host opened without close-on-exec (by other modules or libraries) must not
    // leak into tools and applications that may outlive the host.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    if (options.working_directory)
        posix_spawn_file_actions_addchdir_np(&setup.actions, options.working_directory->c_str());

    // Signal dispositions that the host ignores (GLib ignores SIGPIPE, for one) would otherwise be
    // inherited by the program; its signal mask is cleared as well.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : { SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM })
        sigaddset(&defaults, sig);
    sigset_t empty_mask;
    sigemptyset(&empty_mask);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setsigmask(&setup.attributes, &empty_mask);
    // The two signal sets prepared above are ignored unless their flags are set.
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (options.new_session)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&setup.attributes, flags);

    std::vector<char*> argv;
    // argv and envp hold bare pointers into argv0, arguments and env, so these strings must
    // neither change nor go away before posix_spawn has returned. The child sees the program name
    // as the caller gave it, not the path that was found.
    std::string argv0 = options.program;
    argv.push_back(argv0.data());
    std::vector<std::string> arguments = options.arguments;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // glibc reports a failed exec (missing interpreter, permission) here rather than in the child.
    int rc = ::posix_spawn(&pid, program->c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
    if (rc != 0)
        return std::unexpected(os_error_text(rc));
    child.m_pid = pid;
    // A new session also makes the child leader of a process group whose number is its pid, which
    // lets kill_and_reap() signal the whole group through the negated pid.
    child.m_leads_group = options.new_session;
    return child;
}

// The source's pid becomes -1; otherwise its destructor would kill the child that now belongs to
// the new object.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1))
    , m_leads_group(other.m_leads_group)
    , m_stdin(std::move(other.m_stdin))
    , m_stdout(std::move(other.m_stdout))
    , m_stderr(std::move(other.m_stderr))
{
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        // The child held so far is killed and reaped first, or its pid would be overwritten and
        // nobody could collect it.
        release();
        m_pid = std::exchange(other.m_pid, -1);
        m_leads_group = other.m_leads_group;
        m_stdin = std::move(other.m_stdin);
        m_stdout = std::move(other.m_stdout);
        m_stderr = std::move(other.m_stderr);
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    release();
}

// Blocks until the killed child is gone. Only the child itself is signalled, not the group it may
// lead. A child that has already ended but was not reaped takes the same path, as its pid is still
// reserved.
void ChildProcess::release()
{
    m_stdin.reset();
    m_stdout.reset();
    m_stderr.reset();
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) { }
        m_pid = -1;
    }
}

std::expected<ExitStatus, std::string> ChildProcess::wait()
{
    if (m_pid <= 0)
        return std::unexpected(std::string("the child process was already waited for"));
    // A child that reads its input to the end could otherwise wait for the host while the host
    // waits for it. Piped output is not read here, so a child that fills such a pipe would block;
    // wait_with_output() drains them.
    m_stdin.reset();
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0) {
        if (errno != EINTR)
            return std::unexpected(last_os_error());
    }
    m_pid = -1;
    return decode_status(status);
}

std::expected<std::optional<ExitStatus>, std::string> ChildProcess::try_wait()
{
    if (m_pid <= 0)
        return std::unexpected(std::string("the child process was already waited for"));
    int status = 0;
    pid_t rc;
    while ((rc = ::waitpid(m_pid, &status, WNOHANG)) < 0) {
        if (errno != EINTR)
            return std::unexpected(last_os_error());
    }
    // Zero means the child is still running. The pid is kept, so the call can be repeated.
    if (rc == 0)
        return std::optional<ExitStatus> {};
    m_pid = -1;
    return std::optional<ExitStatus>(decode_status(status));
}

std::expected<void, std::string> ChildProcess::send_signal(int signal_number)
{
    // Beyond the risk of a reused pid, kill() with -1 would signal every process the host may
    // signal.
    if (m_pid <= 0)
        return std::unexpected(std::string("the child process was already waited for"));
    if (::kill(m_pid, signal_number) != 0)
        return std::unexpected(last_os_error());
    return {};
}

std::expected<std::optional<ExitStatus>, std::string>
ChildProcess::wait_until(std::chrono::steady_clock::time_point deadline)
{
    UniqueFd pidfd = open_pidfd(m_pid);
    for (;;) {
        // Checked before the deadline, so a child that ended just in time yields its status even
        // when no time is left.
        auto status = try_wait();
        if (!status || *status)
            return status;
        int timeout_ms = milliseconds_until(deadline);
        if (timeout_ms == 0)
            return std::optional<ExitStatus> {};
        // With a pidfd, poll() returns as soon as the child ends; without one, the status is
        // looked at every 10 ms or sooner.
        if (pidfd) {
            pollfd ended { pidfd.get(), POLLIN, 0 };
            (void)::poll(&ended, 1, timeout_ms); // EINTR: look again
        } else {
            (void)::poll(nullptr, 0, std::min(timeout_ms, 10));
        }
    }
}

void ChildProcess::kill_and_reap() &&
{
    // Still ours to signal: the child has not been reaped, so neither its pid nor the number of the
    // group it leads can have been reused.
    if (m_pid > 0)
        ::kill(m_leads_group ? -m_pid : m_pid, SIGKILL);
    // Collected in the background: a child stuck in the kernel (a hung network mount) may take its
    // time to go, and nobody waits for it here.
    std::move(*this).detach_and_reap();
}

std::expected<ChildOutput, std::string>
ChildProcess::wait_with_output(std::optional<std::chrono::milliseconds> time_limit)
{
    if (m_pid <= 0)
        return std::unexpected(std::string("the child process was already waited for"));
    // The deadline is fixed once and covers both the reading and the final wait. Without a limit
    // the value is not used.
    auto deadline = std::chrono::steady_clock::now() + time_limit.value_or(std::chrono::milliseconds(0));
    m_stdin.reset();
    ChildOutput output;
    struct Source {
        UniqueFd* pipe;
        std::string* sink;
    } sources[2] = { { &m_stdout, &output.stdout_bytes }, { &m_stderr, &output.stderr_bytes } };
    char buffer[65536];
    for (;;) {
        // Rebuilt each round from the pipes still open, so positions shift: once stdout has ended,
        // stderr is at index 0, and polled leads back to the right pipe and string.
        pollfd fds[2];
        Source* polled[2];
        nfds_t count = 0;
        for (auto& source : sources) {
            if (*source.pipe) {
                fds[count] = { source.pipe->get(), POLLIN, 0 };
                polled[count++] = &source;
            }
        }
        if (count == 0)
            break;
        int timeout_ms = -1;
        if (time_limit) {
            timeout_ms = milliseconds_until(deadline);
            if (timeout_ms == 0) {
                // What was read so far is dropped, as the answer is the error alone. The pid is -1
                // afterwards, so the destructor has nothing left to kill.
                std::move(*this).kill_and_reap();
                return std::unexpected(time_limit_error(*time_limit));
            }
        }
        if (::poll(fds, count, timeout_ms) < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(last_os_error());
        }
        for (nfds_t i = 0; i < count; ++i) {
            // Any event leads to a read, a hang-up included: remaining bytes are delivered first,
            // and only then does read() return 0.
            if (fds[i].revents == 0)
                continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                polled[i]->sink->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                polled[i]->pipe->reset(); // end of stream, or a read error that will not go away
            }
        }
    }
    // Both pipes are closed, but the child may live on (it closed them, or handed them away): the
    // limit holds until it has ended.
    std::expected<std::optional<ExitStatus>, std::string> ended;
    if (time_limit) {
        ended = wait_until(deadline);
        if (ended && !*ended) {
            std::move(*this).kill_and_reap();
            return std::unexpected(time_limit_error(*time_limit));
        }
    } else {
        auto status = wait();
        ended =
            status ? std::expected<std::optional<ExitStatus>, std::string>(*status) : std::unexpected(status.error());
    }
    if (!ended)
        return std::unexpected(ended.error());
    // Both layers are filled here: errors returned just above, and a child still running at the
    // deadline returned earlier.
    output.status = **ended;
    return output;
}

void ChildProcess::detach_and_reap() &&
{
    m_stdin.reset();
    m_stdout.reset();
    m_stderr.reset();
    if (m_pid <= 0)
        return;
    // The pid is cleared as it is handed over, so this object's destructor cannot kill or wait for
    // a child the reaper now owns.
    reap_in_background(std::exchange(m_pid, -1));
}

// Takes the options by value, so the caller's stream settings stay as they were. If stdin is a
// pipe, it is closed unwritten and the child reads an empty input.
std::expected<ChildOutput, std::string> run_and_capture(SpawnOptions options,
                                                        std::optional<std::chrono::milliseconds> time_limit)
{
    options.stdout_stream = ChildStream::Pipe;
    options.stderr_stream = ChildStream::Pipe;
    auto child = ChildProcess::spawn(options);
    if (!child)
        return std::unexpected(child.error());
    return child->wait_with_output(time_limit);
}

}
