#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include <nlohmann/json.hpp>

namespace bw::terminal {

// What a terminal is doing, as the tabs show it.
enum class ActivityState {
    Idle, // the shell holds the foreground: it waits at its prompt
    Running, // a program holds the foreground and printed lately
    Waiting, // a program holds the foreground and is silent, or it rang the bell or asked for attention
    Done, // a program just gave the foreground back to the shell
};

std::string_view activity_state_name(ActivityState state);

// What the bytes of a terminal's output say about attention, found by a scanner that keeps its
// place between reads, so a sequence split across two reads is still seen.
struct OutputSignals {
    bool bell = false; // BEL outside any escape sequence
    bool notify = false; // a desktop-notification request: OSC 9 (not its progress form 9;4) or OSC 777;notify
    std::optional<int> exit_status; // the last OSC 133;D;<status> (the shell's report of a finished command)
};

class OutputScanner {
public:
    OutputSignals scan(std::string_view text);

private:
    enum class Mode { Ground, Escape, Osc, OscEscape, String, StringEscape };
    void after_escape(char c, OutputSignals& signals);
    void finish_osc(OutputSignals& signals);

    Mode m_mode = Mode::Ground;
    std::string m_osc; // the start of the current OSC payload; enough to tell what it is
    bool m_osc_cut = false; // the payload was longer than what is kept
};

struct ActivityTimings {
    // A program that prints nothing for this long is taken to wait for its user.
    std::chrono::milliseconds quiet_after { 5000 };
    // While the shell holds the foreground, the terminal is looked at again this long after output
    // (doubling up to settle_last), so a program that starts without printing is still seen.
    std::chrono::milliseconds settle_first { 100 };
    std::chrono::milliseconds settle_last { 1600 };
    // How long a new foreground group may still carry the shell's own name before it counts as a
    // program of that name (another shell started in the terminal).
    std::chrono::milliseconds exec_grace { 1000 };
};

// A change worth telling the windows about.
struct ActivityReport {
    ActivityState state = ActivityState::Idle;
    std::string program; // the foreground program (for Done: the one that ended); "" for Idle
    std::optional<int> exit_status; // Done only, when the shell reported it
    // For Waiting and Done: how long the program had been busy before that, so a window can keep
    // quiet about short commands. For Waiting through silence the silent stretch is not counted.
    std::chrono::milliseconds busy { 0 };

    nlohmann::json to_json(std::string_view id) const;
    // The event's JSON text. Never throws on text: a byte that is not UTF-8 would become U+FFFD
    // (program names are made valid where they are read; this is the second guard).
    std::string payload(std::string_view id) const;
    bool operator==(const ActivityReport&) const = default;
};

// The state of one terminal, fed with its output, its input and who holds its foreground. It does
// no system calls itself: the caller passes the foreground process group and a way to name it, so
// the logic runs in tests with any clock.
class ActivityTracker {
public:
    using Clock = std::chrono::steady_clock;
    // The name of a process read for this update, or nullopt when it has not been read: reading a
    // name from /proc may wait, so it is done apart from the update, and the update that needs a
    // name it does not have changes nothing (the caller reads the names it asked for, then updates
    // again).
    using NameOf = std::function<std::optional<std::string>(pid_t group)>;

    ActivityTracker(pid_t shell_pid, ActivityTimings timings = {})
        : m_shell(shell_pid)
        , m_timings(timings)
    {
    }

    // Output arrived at `now`.
    void output(std::string_view text, Clock::time_point now);
    // The user (or a delegation) wrote to the terminal: a bell that asked for an answer is answered.
    // Whether that may change the state (update is worth calling).
    bool input();

    // Looks at the state again with `foreground` holding the terminal (-1 when it cannot be told,
    // which changes nothing). A report when the state or the program changed.
    std::optional<ActivityReport> update(Clock::time_point now, pid_t foreground, const NameOf& name_of);

    // When update should run again although nothing arrives; nullopt while nothing can change by
    // itself (the shell at its prompt after settling, or a program that already waits).
    std::optional<Clock::time_point> due() const { return m_due; }

    const ActivityReport& current() const { return m_reported; }

private:
    ActivityReport evaluate(Clock::time_point now, pid_t foreground, const NameOf& name_of);

    pid_t m_shell;
    ActivityTimings m_timings;
    OutputScanner m_scanner;

    ActivityReport m_reported;
    pid_t m_group = -1; // the foreground program's process group; -1 while the shell holds it
    std::string m_program; // its name
    std::optional<std::string> m_shell_name;
    pid_t m_forked_group = -1; // a new group that still looks like the shell (not yet exec'd)
    Clock::time_point m_forked_since {};
    Clock::time_point m_busy_since {}; // start of the current busy stretch of that program
    Clock::time_point m_last_output {};
    bool m_pending_attention = false; // a bell or notification not yet matched with a foreground
    bool m_attention = false; // the program asked for attention and was not answered since
    bool m_answered = false; // input arrived since the last update
    bool m_output_since_update = false;
    std::optional<int> m_exit_status; // reported by the shell since the program started
    std::optional<Clock::time_point> m_due;
    std::chrono::milliseconds m_settle {};
};

}
