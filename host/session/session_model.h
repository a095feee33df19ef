#pragma once

#include "core/host_interfaces.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace bw::session {

// The format of the session file. A file of a newer format is not read (and kept aside), so an older
// version of the app never overwrites what a newer one saved.
inline constexpr int session_format = 1;
// The most the session file may hold; the longest outputs are shortened to fit.
inline constexpr std::size_t session_size_limit = 16u << 20;
// The most of one terminal's output that is kept (its end, from a line start).
inline constexpr std::size_t output_limit = 1u << 20;
// The most a window's own state may take as JSON text.
inline constexpr std::size_t window_state_limit = 1u << 20;

// One window of the workspace: the page's own state of it (project, view, tabs, layout) as it sent
// it, and where the window is.
struct SavedWindow {
    // The window's label now; "" for a window of the last session that has not been opened again.
    std::string label = {};
    std::optional<WindowGeometry> geometry = {};
    nlohmann::json state = nullptr; // an object once the page has saved it, null before
};

// What the host knows of one terminal, by terminal id.
struct SavedTerminal {
    std::optional<std::string> folder = {}; // the shell's current folder when last read
    std::string agent = {}; // "claude" or "aider" when that held the foreground when last read, else ""
    std::optional<std::string> agent_session = {}; // the agent's conversation id, when the host found it
    std::optional<std::string> output = {}; // the page's serialized output
    bool operator==(const SavedTerminal&) const = default;
};

// What the host reads of a live terminal for the session.
struct TerminalReading {
    std::string id = {};
    std::optional<std::string> folder = {};
    std::string program = {}; // the foreground program, "" at the prompt
    std::optional<std::string> agent_session = {};
};

// The coding agent a foreground program is, or "" when it is none of them.
std::string agent_of(std::string_view program);

// The page's state of a window: an object whose `tabs` (and `closedTabs`, when present) are arrays of
// objects, each with a non-empty string `terminalId`, and whose `project` is a string or null; at
// most window_state_limit as JSON text. The error says what is wrong.
std::expected<void, std::string> check_window_state(const nlohmann::json& state);

// The last `limit` bytes of `output` at most, starting at a line, or, when the kept part holds no
// line break, at a character (never inside a UTF-8 sequence).
std::string output_tail(std::string_view output, std::size_t limit);

class Session {
public:
    const std::vector<SavedWindow>& windows() const { return m_windows; }
    const std::map<std::string, SavedTerminal, std::less<>>& terminals() const { return m_terminals; }
    std::optional<std::string> saved_at;

    // Replaces the window's state (checked: check_window_state), adding the window when it is new.
    std::expected<void, std::string> set_window_state(std::string_view label, nlohmann::json state);
    void set_geometry(std::string_view label, const WindowGeometry& geometry);
    // A window that closes while others stay open leaves the session; the last one keeps it (the
    // application ends, and the next start brings every window back). Whether anything changed.
    bool window_closed(std::string_view label, bool last);
    // Keeps the output of a terminal some window names; longer than output_limit keeps its end.
    void set_output(std::string_view terminal_id, std::string_view output);
    // Takes in what the host read of the live terminals; whether anything changed. Terminals no window
    // names are left out.
    bool apply(const std::vector<TerminalReading>& readings);
    // Forgets what is kept of terminals that no window names any more.
    void prune();
    // The ids of every tab and closed tab of every window.
    std::set<std::string, std::less<>> terminal_ids() const;

    // The windows of the last session that have not been opened again, in order.
    std::size_t unopened_windows() const;
    // The geometry of the first unopened window; nullopt when none is left.
    std::optional<std::optional<WindowGeometry>> next_unopened() const;
    // The first unopened window is open now as `label`, or could not be opened (it leaves the session).
    void name_next_unopened(const std::string& label);
    void drop_next_unopened();
    const SavedWindow* find(std::string_view label) const;

    // Read from a session file: the first window is "main", the others wait to be opened again.
    void add_loaded(SavedWindow window, bool first);
    void add_loaded_terminal(std::string id, SavedTerminal terminal)
    {
        m_terminals[std::move(id)] = std::move(terminal);
    }

private:
    SavedWindow* find_window(std::string_view label);
    std::vector<SavedWindow> m_windows;
    std::map<std::string, SavedTerminal, std::less<>> m_terminals;
};

// The session file's text, shortened to `limit` when it is longer: the longest outputs are cut
// (their oldest lines) down to one common length, as far as needed; when even without any output
// it would be too long, the error says so and nothing should be written.
struct OutputCut {
    std::string terminal = {};
    std::size_t before = 0; // bytes of its output as JSON text
    std::size_t after = 0;
};
struct RenderedSession {
    std::string text = {};
    std::vector<OutputCut> cuts = {};
};
std::expected<RenderedSession, std::string> render_session(const Session& session, std::string_view saved_at,
                                                           std::size_t limit = session_size_limit);
// The log line for the cuts of one save.
std::string describe_cuts(const std::vector<OutputCut>& cuts, std::size_t limit);

// Reading a session file.
enum class LoadProblem { Unreadable, Newer };
struct LoadFailure {
    LoadProblem problem = LoadProblem::Unreadable;
    std::string detail = {};
};
std::expected<Session, LoadFailure> parse_session(std::string_view text);

// The state the page of `label` gets back: its own saved state, each tab and closed tab with the
// folder to start in (the saved one while it is still a folder, else the project folder, else
// `home`), whether the saved folder has gone, its output (unless `with_output` is false) and the
// coding agent that ran in it with its conversation id (the page's own, else the one the host found).
// null when the session has nothing for that window.
struct RestoreContext {
    std::function<bool(const std::string&)> is_folder = {};
    std::string home = {};
    bool with_output = true;
};
nlohmann::json restored_state(const Session& session, std::string_view label, const RestoreContext& context);

// One tab or closed tab of any window, by terminal id, with the same additions (for reopening a
// closed tab); null when no window names it.
nlohmann::json saved_tab(const Session& session, std::string_view terminal_id, const RestoreContext& context);

}
