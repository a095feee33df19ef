#pragma once

#include "core/host_interfaces.h"
#include "session/session_file.h"
#include "session/session_model.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bw::session {

// A live terminal as the terminal registry knows it (no /proc read yet).
struct LiveTerminal {
    std::string id = {};
    pid_t shell = -1;
    pid_t foreground = -1; // the foreground program's group, -1 at the prompt
    std::string program = {}; // its name, "" at the prompt
};

// What the user chose about restoring, read from the settings when the app starts.
struct RestoreSettings {
    bool terminals = true; // `restoreTerminals`: bring the last session back at all
    bool output = true; // `restoreOutput`: with each tab's earlier output
};

struct StoreOptions {
    // The session file; empty: nothing is read or written (the app has no state folder).
    std::filesystem::path file = {};
    // Asked once, on the store's thread, before the file is read.
    std::function<RestoreSettings()> settings = [] { return RestoreSettings {}; };
    // The live terminals, asked on the store's thread before each save.
    std::function<std::vector<LiveTerminal>()> live_terminals = [] { return std::vector<LiveTerminal> {}; };
    // A process's current folder (pty::process_folder by default).
    std::function<std::optional<std::string>(pid_t)> folder_of = {};
    // The conversation of a coding agent in the foreground, when it can be found; told the agent's
    // folder and the ids other tabs have already.
    std::function<std::optional<std::string>(const LiveTerminal&, const std::set<std::string, std::less<>>& taken)>
        find_agent_session = {};
    std::function<bool(const std::string&)> is_folder = {};
    std::string home = {};
    // At most one save per interval while things change; the live terminals are looked at as often.
    std::chrono::milliseconds interval { 2000 };
    std::size_t limit = session_size_limit;
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
    std::function<void(const std::string&)> log = {};
};

// The workspace as it is saved between runs. The file is read once, on a thread of the store, and
// written by that thread too (atomically), at most once per interval while something changed, and
// when asked to flush. The commands only change the model in memory, so none of them waits on the
// disk; only get_restored_window_state waits, on a worker, until the file has been read.
class SessionStore {
public:
    explicit SessionStore(StoreOptions options);
    SessionStore(const SessionStore&) = delete;
    SessionStore& operator=(const SessionStore&) = delete;
    // Ends the thread without a last save (stop() makes one).
    ~SessionStore();

    // The reply of get_restored_window_state; waits until the file has been read.
    nlohmann::json restored_window(std::string_view label);
    // A tab or closed tab of this session by terminal id, as saved_tab answers it.
    nlohmann::json saved_tab(std::string_view terminal_id);
    // Opens the windows of the last session that are not open yet, once: `open` opens one (with its
    // saved geometry) and answers its label; `place_main` puts the main window where it was. Nothing
    // when the file has not been read yet or this ran before. The labels opened.
    using OpenWindow = std::function<std::expected<std::string, std::string>(const std::optional<WindowGeometry>&)>;
    std::vector<std::string> open_restored_windows(const OpenWindow& open,
                                                   const std::function<void(const WindowGeometry&)>& place_main);

    std::expected<void, std::string> save_window_state(std::string_view label, nlohmann::json state);
    void save_output(std::string_view terminal_id, std::string_view output);
    void window_geometry_changed(std::string_view label, const WindowGeometry& geometry);
    void window_closed(std::string_view label, bool last);

    // Saves now what changed (reading the live terminals first), waiting at most `limit`; whether
    // the session on disk is up to date.
    bool flush(std::chrono::milliseconds limit);
    // The last save, then the thread ends. Nothing is saved afterwards.
    void stop(std::chrono::milliseconds limit);

    // A copy of the model, for tests.
    Session snapshot() const;

private:
    void run();
    void load();
    // Reads the live terminals into the model; whether that changed it.
    bool refresh();
    void save();
    void log(const std::string& line) const;
    void changed(std::unique_lock<std::mutex>& lock);

    StoreOptions m_options;
    mutable std::mutex m_lock;
    std::condition_variable m_wake; // the thread: a change, a flush, the end
    std::condition_variable m_saved; // flushers: a save finished
    Session m_session;
    bool m_loaded = false;
    bool m_opened = false;
    bool m_stopping = false;
    bool m_writable = true;
    RestoreSettings m_settings;
    std::optional<LoadNotice> m_notice;
    std::uint64_t m_generation = 0; // counts changes
    std::uint64_t m_saved_generation = 0; // the change the file holds
    std::uint64_t m_flush_wanted = 0; // a flush waits for this change to be saved
    std::uint64_t m_flushes = 0; // finished rounds of saving, so a flush also sees a round that found nothing new
    std::uint64_t m_flush_requests = 0;
    std::string m_last_error;
    std::thread m_thread;
};

}
