#pragma once

#include "common/unique_fd.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace bw {

// How one standard stream of a child is connected.
enum class ChildStream {
    Inherit, // the host's own stream
    Null, // /dev/null
    Pipe, // a pipe owned by the ChildProcess
};

struct SpawnOptions {
    // A bare name is looked up on the PATH the child will see (after `environment` is applied), as a
    // shell would; a name containing a slash is used as it is. Never run through a shell.
    std::string program {};
    std::vector<std::string> arguments {}; // without argv[0], which is `program`
    // Changes to the host's environment, applied in order: a value sets the variable, nullopt removes it.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment {};
    std::optional<std::filesystem::path> working_directory {};
    ChildStream stdin_stream = ChildStream::Null;
    ChildStream stdout_stream = ChildStream::Null;
    ChildStream stderr_stream = ChildStream::Null;
    // Starts the child in a session of its own, so it does not share the host's controlling terminal
    // or process group (for programs that should outlive a Ctrl+C in the host's terminal).
    bool new_session = false;
};

struct ExitStatus {
    std::optional<int> code; // empty when the child was ended by a signal
    int signal = 0;
    bool success() const { return code == 0; }
};

struct ChildOutput {
    ExitStatus status;
    std::string stdout_bytes;
    std::string stderr_bytes;
};

// The one owner of a started child process. A child is either waited for (wait, wait_with_output)
// or handed to the process's reaper (detach_and_reap); a ChildProcess destroyed with its child still
// unwaited kills that child with SIGKILL and reaps it, so no zombie and no stray process remains.
// Only this child's own pid is ever waited for, never "any child": other modules own theirs.
class ChildProcess {
public:
    // Errors are OS error texts, e.g. "No such file or directory (os error 2)" when the program
    // cannot be found.
    static std::expected<ChildProcess, std::string> spawn(const SpawnOptions& options);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // -1 once the child has been waited for or detached.
    pid_t pid() const { return m_pid; }

    // The host's ends of the piped streams (closed ones when that stream is not a pipe).
    UniqueFd& stdin_pipe() { return m_stdin; }
    UniqueFd& stdout_pipe() { return m_stdout; }
    UniqueFd& stderr_pipe() { return m_stderr; }

    // Closes the child's stdin pipe, reads its piped stdout and stderr to the end (both at once, so
    // a child filling one pipe cannot block), then waits for it.
    // With a time limit, the limit holds until the child has ended, also after it closed its pipes: a
    // child still running then is killed (SIGKILL; its whole process group when it was started in a
    // session of its own, so helpers it started that hold the pipes go too), handed to the reaper,
    // which collects it, and the answer is an error that says so.
    std::expected<ChildOutput, std::string>
    wait_with_output(std::optional<std::chrono::milliseconds> time_limit = std::nullopt);
    std::expected<ExitStatus, std::string> wait();
    // The exit status if the child has ended, without blocking.
    std::expected<std::optional<ExitStatus>, std::string> try_wait();
    std::expected<void, std::string> send_signal(int signal_number);

    // Gives the child up without waiting here: the process's reaper collects it whenever it ends.
    // Closes the host's pipe ends.
    void detach_and_reap() &&;

private:
    ChildProcess() = default;
    void release();
    // The exit status once the child has ended, or nullopt when it is still running at `deadline`.
    std::expected<std::optional<ExitStatus>, std::string> wait_until(std::chrono::steady_clock::time_point deadline);
    // Kills the child (its group too when it leads one) and gives it to the reaper.
    void kill_and_reap() &&;

    pid_t m_pid = -1;
    // Started with `new_session`: the child leads a process group of its own.
    bool m_leads_group = false;
    UniqueFd m_stdin;
    UniqueFd m_stdout;
    UniqueFd m_stderr;
};

// Starts `options` with stdout and stderr piped (other settings as given), waits, and returns what
// the child printed and how it ended.
std::expected<ChildOutput, std::string>
run_and_capture(SpawnOptions options, std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

// Where a program name is found on a PATH-style list (an empty entry is the current folder), or
// the errno that exec would report (ENOENT, or EACCES when only non-executable matches exist).
std::expected<std::filesystem::path, int> find_program(std::string_view program, std::string_view search_path);

}
