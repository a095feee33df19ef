#pragma once

#include "common/guarded.h"
#include "common/unique_fd.h"
#include "core/command_table.h"
#include "core/host_interfaces.h"
#include "pty/program_name.h"
#include "pty/pty_process.h"
#include "terminal/activity.h"
#include "terminal/input_queue.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace bw::terminal {

inline constexpr std::string_view poisoned_lock_message = poisoned_lock_text;

// How much input may wait for one terminal's program to read it.
inline constexpr std::size_t default_input_limit = 16 * 1024 * 1024;

// One terminal: its shell, the input written to it that the terminal has not taken yet, and what
// the terminal is doing.
struct Session {
    pty::PtyProcess process;
    InputQueue input;
    ActivityTracker activity;
    // Names of processes the activity asked for, and those the watcher read for its next update.
    std::vector<pid_t> names_wanted = {};
    std::vector<std::pair<pid_t, std::string>> names_read = {};
};

// One terminal as the saved workspace needs it: its shell, and the program that holds its
// foreground (as the activity names it) with that program's process group; -1 and "" while the
// shell waits at its prompt.
struct ShellFacts {
    std::string id = {};
    pid_t shell = -1;
    pid_t foreground = -1;
    std::string program = {};
};

// Names a process as the activity shows it (pty::program_name); it may wait on /proc.
using ProgramNameReader = std::function<std::string(pid_t)>;

struct TerminalOptions {
    std::size_t input_limit = default_input_limit;
    // Where "terminal-activity" events go; without it the activity is only answered when asked for.
    EventSink* events = nullptr;
    ActivityTimings activity = {};
    ProgramNameReader program_name = pty::program_name;
};

// The host's terminal sessions by terminal id (any text, compared byte for byte). Sessions belong to
// the application, not to a window, so a terminal can move between windows and keep running.
// One mutex guards the whole map; every command holds it while it uses a session.
//
// Input never blocks the caller: what a terminal does not take at once (its input buffer holds only
// a few KiB, and a program that echoes stops reading while nobody reads its output) waits in the
// session's queue, and a feeder thread writes it as the terminal takes it, with the lock held only
// for each non-blocking write. Reads of every terminal therefore go on during a long paste, which is
// what lets an echoing program drain its output and read on.
class TerminalManager {
public:
    using Terminals = std::map<std::string, Session, std::less<>>;

    explicit TerminalManager(std::size_t input_limit = default_input_limit)
        : TerminalManager(TerminalOptions { .input_limit = input_limit })
    {
    }
    explicit TerminalManager(TerminalOptions options)
        : m_input_limit(options.input_limit)
        , m_events(options.events)
        , m_activity_timings(options.activity)
        , m_program_name(std::move(options.program_name))
    {
    }
    TerminalManager(const TerminalManager&) = delete;
    TerminalManager& operator=(const TerminalManager&) = delete;
    // Stops the feeder and the activity watch, then ends every session (SIGTERM, terminal closed).
    ~TerminalManager();

    // true when a new shell was started, false when `id` already has one (its `cwd` is then ignored).
    // Without `cwd`, or when it is not an absolute path to an existing folder (a folder deleted since,
    // say), the shell starts in $HOME, or in "/" when HOME is unset or not valid UTF-8.
    std::expected<bool, std::string> spawn_shell(const std::string& id, const std::optional<std::string>& cwd);
    // Unknown ids drop the data. Returns once the data are written or queued, in order after any
    // input still queued. Data that would make more than the input limit wait are refused whole.
    std::expected<void, std::string> write_to_pty(std::string_view id, std::string_view data);
    // "" when there is no new output or the id is unknown.
    std::expected<std::string, std::string> read_from_pty(std::string_view id);
    std::expected<void, std::string> resize_pty(std::string_view id, std::uint16_t cols, std::uint16_t rows);
    std::expected<void, std::string> kill_shell(std::string_view id);
    // Whether `id` has a session; nothing changes, the session keeps running.
    std::expected<bool, std::string> detach_terminal(std::string_view id);
    // What every terminal is doing now, in the form of the "terminal-activity" events.
    std::expected<nlohmann::json, std::string> terminal_activity();
    // Every terminal's shell and foreground program; reads nothing from /proc.
    std::expected<std::vector<ShellFacts>, std::string> shell_facts();

    // Runs `operation` (which returns std::expected<T, std::string>) on the sessions under the lock.
    // If it ends by an exception the lock is poisoned: from then on every command answers
    // poisoned_lock_message and the sessions stay as they are. A session whose input queue or
    // terminal was half-changed cannot be trusted, and a command cannot tell which one it was, so an
    // unexpected failure inside a command stops them all rather than write into the wrong state.
    // What a terminal is doing is kept apart from that: its faults stay with its session (the
    // activity of that terminal starts afresh) and never poison the lock, and nothing of it that
    // can fail on text (naming a program, serialising an event) runs while the lock is held.
    template <typename Operation> std::invoke_result_t<Operation&, Terminals&> with_terminals(Operation&& operation)
    {
        std::lock_guard guard(m_lock);
        if (m_poisoned)
            return std::unexpected(std::string(poisoned_lock_message));
        PoisonOnUnwind poison(m_poisoned);
        return operation(m_terminals);
    }

private:
    // Activity. Each terminal's state is looked at when its output is read and, while it may change
    // by itself (a program falls silent, a command starts without printing), when it falls due; one
    // watcher thread waits for the earliest such time and sleeps without end while there is none.
    // Every event leaves through that one thread, so the windows see each terminal's changes in order.
    // Program names are read from /proc by that thread too, with the lock released: a process whose
    // memory is locked (stuck on a hung mount) can make that read wait, and the commands must not.
    void note_output(const std::string& id, Session& session, std::string_view text);
    void refresh_activity(const std::string& id, Session& session, ActivityTracker::Clock::time_point now);
    // A failure in one terminal's activity: logged, and that terminal's activity starts afresh.
    void activity_failed(const std::string& id, Session& session, const char* what);
    void watch_activity();
    // One round of the watcher with the lock held: the updates that fell due; what it must read.
    struct NameRequest {
        std::string id;
        std::vector<pid_t> pids;
    };
    ActivityTracker::Clock::time_point refresh_due_activity(std::vector<NameRequest>& wanted);
    void read_names(std::unique_lock<std::mutex>& lock, std::vector<NameRequest> wanted);
    void send_events(std::unique_lock<std::mutex>& lock);

    void wake_feeder();
    void feed();
    // Writes what the terminal takes of the session's queue; whether any byte was taken.
    static bool feed_session(Session& session);

    std::mutex m_lock;
    bool m_poisoned = false;
    Terminals m_terminals;
    const std::size_t m_input_limit;

    // The feeder sleeps in poll() on the masters with queued input and on this eventfd, which
    // new input and the destructor signal. Both fields are guarded by m_lock.
    UniqueFd m_wake;
    std::thread m_feeder;
    bool m_stopping = false;

    // Guarded by m_lock.
    EventSink* const m_events;
    const ActivityTimings m_activity_timings;
    const ProgramNameReader m_program_name;
    // Reports waiting for the watcher to serialise and send them, with their terminal ids.
    std::deque<std::pair<std::string, ActivityReport>> m_activity_outbox;
    std::condition_variable m_activity_wake;
    // The time the watcher sleeps until (max: no end); min while it is awake and will look anyway.
    ActivityTracker::Clock::time_point m_watcher_sleeps_until = ActivityTracker::Clock::time_point::min();
    std::thread m_watcher;
};

// spawn_shell, write_to_pty, read_from_pty, resize_pty, kill_shell, detach_terminal, get_terminal_activity.
void register_terminal_commands(CommandTable& table, TerminalManager& terminals);

}
