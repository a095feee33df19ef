#pragma once

#include "common/unique_fd.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace bw::pty {

// A failure of a pseudo-terminal operation. `message` is what a command passes on to the page:
// the system's text with its number, e.g. "Input/output error (os error 5)".
struct PtyError {
    int number = 0; // the errno of the failed call
    std::string message;

    static PtyError from_errno(int number);
};

// How long `write` keeps retrying while the shell does not take any of its input. The retries run
// with the terminal lock held on the thread that answers commands, so the wait must stay short
// enough not to freeze the interface; any accepted byte starts the wait afresh.
inline constexpr std::chrono::milliseconds default_write_stall_limit { 2000 };

// One login shell in its own pseudo-terminal, together with the host's (master) end of it.
// Move-only; ending the object sends SIGTERM to the shell and closes the master, which hangs up
// the shell's terminal. The ended shell is then collected in the background (see common/process_reaper.h),
// so it never stays behind as a zombie.
class PtyProcess {
public:
    // Starts the user's shell (choose_shell) with "-l" in a new 40 × 120 pseudo-terminal, in
    // `working_directory` (or, when that cannot be entered, in the host's current directory), with
    // the environment of shell_environment and no descriptors but its terminal on 0, 1 and 2. A
    // shell that cannot be executed prints one line saying so into the terminal and ends. A
    // directory containing a NUL character is refused.
    static std::expected<PtyProcess, PtyError> spawn(std::string_view working_directory);

    PtyProcess(PtyProcess&& other) noexcept;
    PtyProcess& operator=(PtyProcess&& other) noexcept;
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;
    ~PtyProcess();

    // The shell's output since the last read, as UTF-8 text, without waiting ("" when there is none).
    // A character cut off at the end of the available bytes is held back until the next read (also
    // when ill-formed bytes come before it); any other ill-formed sequence becomes U+FFFD.
    std::expected<std::string, PtyError> read();

    // Passes every byte to the shell. While its input buffer is full this retries every
    // millisecond, and gives up with an error once the shell has taken nothing for `stall_limit`;
    // bytes accepted before an error stay written.
    std::expected<void, PtyError> write(std::span<const unsigned char> bytes,
                                        std::chrono::milliseconds stall_limit = default_write_stall_limit);
    std::expected<void, PtyError> write(std::string_view text,
                                        std::chrono::milliseconds stall_limit = default_write_stall_limit)
    {
        return write(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()), stall_limit);
    }

    // Passes as many bytes as the terminal takes right now, without waiting; 0 when its input
    // buffer is full.
    std::expected<std::size_t, PtyError> write_some(std::span<const unsigned char> bytes);

    // The master's descriptor, for waiting until the terminal takes input again (poll). The object
    // stays its only owner; it is closed when the object ends.
    int master_descriptor() const { return m_master.get(); }

    // Sets the terminal's window size; the foreground program is told by SIGWINCH.
    std::expected<void, PtyError> resize(std::uint16_t cols, std::uint16_t rows);

    pid_t pid() const { return m_pid; }

    // The process group that holds the terminal's foreground: the shell's pid while it waits at its
    // prompt (shells with job control give every command line a group of its own), -1 when the
    // terminal cannot tell (its shell has ended).
    pid_t foreground_group() const;

private:
    PtyProcess(UniqueFd master, pid_t pid)
        : m_master(std::move(master))
        , m_pid(pid)
    {
    }
    void end();

    std::vector<unsigned char> m_pending; // an incomplete character that ended the previous read
    UniqueFd m_master;
    pid_t m_pid = -1;
};

}
