#include "terminal/activity.h"

#include <algorithm>

namespace bw::terminal {

namespace {

constexpr char bel = '\x07';
constexpr char esc = '\x1b';
constexpr char can = '\x18';
constexpr char sub = '\x1a';

// Enough of an OSC payload to tell what it asks for; a long notification text is not needed.
constexpr std::size_t kept_osc_length = 64;

std::optional<int> leading_number(std::string_view text)
{
    std::size_t digits = 0;
    while (digits < text.size() && digits < 9 && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0 || (digits < text.size() && text[digits] != ';'))
        return std::nullopt;
    int value = 0;
    for (char c : text.substr(0, digits))
        value = value * 10 + (c - '0');
    return value;
}

}

std::string_view activity_state_name(ActivityState state)
{
    switch (state) {
    case ActivityState::Idle:
        return "idle";
    case ActivityState::Running:
        return "running";
    case ActivityState::Waiting:
        return "waiting";
    case ActivityState::Done:
        return "done";
    }
    return "idle";
}

void OutputScanner::finish_osc(OutputSignals& signals)
{
    std::string_view payload = m_osc;
    if (payload.starts_with("9;")) {
        // "9;4;…" is the progress-bar form of OSC 9, which programs send while they work.
        std::string_view rest = payload.substr(2);
        if (rest != "4" && !rest.starts_with("4;"))
            signals.notify = true;
    } else if (payload.starts_with("777;notify;")) {
        signals.notify = true;
    } else if (payload.starts_with("133;D;")) {
        if (auto status = leading_number(payload.substr(6)))
            signals.exit_status = status;
    }
}

void OutputScanner::after_escape(char c, OutputSignals& signals)
{
    if (c == ']') {
        m_osc.clear();
        m_osc_cut = false;
        m_mode = Mode::Osc;
    } else if (c == 'P' || c == 'X' || c == '^' || c == '_') {
        m_mode = Mode::String; // DCS, SOS, PM, APC: their content is not output
    } else if (c == esc) {
        m_mode = Mode::Escape;
    } else if (c == bel) {
        signals.bell = true; // a control inside an escape sequence still acts
    } else {
        m_mode = Mode::Ground;
    }
}

OutputSignals OutputScanner::scan(std::string_view text)
{
    OutputSignals signals;
    for (char c : text) {
        switch (m_mode) {
        case Mode::Ground:
            if (c == esc)
                m_mode = Mode::Escape;
            else if (c == bel)
                signals.bell = true;
            break;
        case Mode::Escape:
            after_escape(c, signals);
            break;
        case Mode::Osc:
            if (c == bel) {
                finish_osc(signals); // BEL ends the OSC here; it rings nothing
                m_mode = Mode::Ground;
            } else if (c == esc) {
                m_mode = Mode::OscEscape;
            } else if (c == can || c == sub) {
                m_mode = Mode::Ground;
            } else if (m_osc.size() < kept_osc_length) {
                m_osc.push_back(c);
            } else {
                m_osc_cut = true;
            }
            break;
        case Mode::OscEscape:
            if (c == '\\') {
                finish_osc(signals);
                m_mode = Mode::Ground;
            } else {
                after_escape(c, signals); // the OSC is abandoned; its ESC starts a new sequence
            }
            break;
        case Mode::String:
            if (c == bel || c == can || c == sub)
                m_mode = Mode::Ground;
            else if (c == esc)
                m_mode = Mode::StringEscape;
            break;
        case Mode::StringEscape:
            if (c == '\\')
                m_mode = Mode::Ground;
            else
                after_escape(c, signals);
            break;
        }
    }
    return signals;
}

nlohmann::json ActivityReport::to_json(std::string_view id) const
{
    nlohmann::json out {
        { "id", id },
        { "state", activity_state_name(state) },
        { "program", program.empty() ? nlohmann::json(nullptr) : nlohmann::json(program) },
        { "exitStatus", exit_status ? nlohmann::json(*exit_status) : nlohmann::json(nullptr) },
        { "busyMs", busy.count() },
    };
    return out;
}

std::string ActivityReport::payload(std::string_view id) const
{
    return to_json(id).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void ActivityTracker::output(std::string_view text, Clock::time_point now)
{
    OutputSignals signals = m_scanner.scan(text);
    m_last_output = now;
    m_output_since_update = true;
    if (signals.bell || signals.notify)
        m_pending_attention = true;
    if (signals.exit_status)
        m_exit_status = signals.exit_status;
}

bool ActivityTracker::input()
{
    if (!m_attention)
        return false;
    m_attention = false;
    m_answered = true;
    return true;
}

std::optional<ActivityReport> ActivityTracker::update(Clock::time_point now, pid_t foreground, const NameOf& name_of)
{
    if (foreground <= 0) {
        // The terminal cannot be asked (its shell has ended): nothing will change any more.
        m_due.reset();
        return std::nullopt;
    }
    ActivityReport next = evaluate(now, foreground, name_of);
    m_output_since_update = false;
    if (next == m_reported)
        return std::nullopt;
    m_reported = next;
    return next;
}

ActivityReport ActivityTracker::evaluate(Clock::time_point now, pid_t foreground, const NameOf& name_of)
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;

    if (foreground == m_shell) {
        m_pending_attention = false; // a bell at the prompt (say, a failed completion) asks nothing
        m_forked_group = -1;
        m_attention = false;
        m_answered = false;
        // The next command may start without printing: look again a little later, less and less often.
        if (m_output_since_update || m_group != -1)
            m_settle = m_timings.settle_first;
        else
            m_settle *= 2;
        m_due = m_settle <= m_timings.settle_last ? std::optional(now + m_settle) : std::nullopt;

        if (m_group != -1) {
            m_group = -1;
            return { ActivityState::Done, m_program, m_exit_status, duration_cast<milliseconds>(now - m_busy_since) };
        }
        ActivityReport same = m_reported;
        // The shell's report of the exit status may come after the foreground was seen to return.
        if (same.state == ActivityState::Done && !same.exit_status && m_exit_status)
            same.exit_status = m_exit_status;
        return same;
    }

    bool same_program = foreground == m_group;
    if (!same_program) {
        if (!m_shell_name)
            m_shell_name = name_of(m_shell);
        std::optional<std::string> read = name_of(foreground);
        if (!read || !m_shell_name)
            return m_reported; // looked at again once the names are read
        std::string name = std::move(*read);
        // Between its fork and its exec a command is still a copy of the shell. Its name is asked
        // again shortly, and taken as it is only once that lasts (the user started another shell).
        if (name == *m_shell_name) {
            if (m_forked_group != foreground) {
                m_forked_group = foreground;
                m_forked_since = now;
            }
            if (now - m_forked_since < m_timings.exec_grace) {
                m_due = now + m_timings.settle_first;
                return m_reported;
            }
        }
        m_forked_group = -1;
        m_group = foreground;
        m_program = std::move(name);
        m_busy_since = now;
        m_attention = false;
        m_answered = false;
        m_exit_status.reset();
    }
    if (m_pending_attention) {
        m_attention = true;
        m_pending_attention = false;
    }
    if (m_answered) {
        m_answered = false;
        m_busy_since = now;
    }

    bool was_waiting = same_program && m_reported.state == ActivityState::Waiting;
    if (m_attention) {
        m_due.reset();
        if (was_waiting)
            return m_reported;
        return { ActivityState::Waiting, m_program, std::nullopt, duration_cast<milliseconds>(now - m_busy_since) };
    }
    Clock::time_point last = std::max(m_last_output, m_busy_since);
    if (now - last >= m_timings.quiet_after) {
        m_due.reset();
        if (was_waiting)
            return m_reported;
        return { ActivityState::Waiting, m_program, std::nullopt, duration_cast<milliseconds>(last - m_busy_since) };
    }
    if (was_waiting) {
        // Output after a silence: a new busy stretch begins.
        m_busy_since = now;
        last = now;
    }
    m_due = last + m_timings.quiet_after;
    return { ActivityState::Running, m_program, std::nullopt, milliseconds(0) };
}

}
