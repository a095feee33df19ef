/*
 * Keeps the model of windows and terminals in memory and lets one background thread carry it from
 * and to the disk. Commands change m_session under m_lock and raise m_generation. The thread loads
 * the file once, then works in rounds: it reads the live terminals and writes a copy of the model
 * when m_generation has moved past m_saved_generation. m_flush_requests and m_flushes let flush()
 * wait for a round that began after it asked. File work, folder checks and the making of windows
 * run without m_lock, on copies taken under it.
 */
#include "session/session_store.h"

#include "common/atomic_file.h"
#include "pty/process_folder.h"

#include <cstdio>
#include <sys/stat.h>
#include <system_error>

namespace bw::session {

using nlohmann::json;

SessionStore::SessionStore(StoreOptions options)
    : m_options(std::move(options))
{
    if (!m_options.folder_of)
        m_options.folder_of = pty::process_folder;
    if (!m_options.is_folder)
        m_options.is_folder = [](const std::string& path) {
            // The overload with an error code answers false for a path that cannot be looked at,
            // where the other one would throw.
            std::error_code error;
            return std::filesystem::is_directory(path, error);
        };
    // Started last, once the defaults are in place: run() reads m_options without the lock, so
    // they must not change from here on.
    m_thread = std::thread([this] { run(); });
}

SessionStore::~SessionStore()
{
    {
        std::lock_guard guard(m_lock);
        // Set under the lock, so the thread cannot check the flag, miss the notification and then
        // sleep a whole interval.
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SessionStore::log(const std::string& line) const
{
    if (m_options.log)
        m_options.log(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

// Takes the lock only to make callers hold it; the count must move in the same locked section as
// the change, or a save could record a change it did not copy.
void SessionStore::changed(std::unique_lock<std::mutex>&)
{
    ++m_generation;
}

void SessionStore::run()
{
    load();
    std::unique_lock lock(m_lock);
    while (!m_stopping) {
        // A change alone does not wake the thread, it waits for the interval to pass; a flush or
        // the end cuts the wait short.
        m_wake.wait_for(lock, m_options.interval, [&] { return m_stopping || m_flush_requests > m_flushes; });
        if (m_stopping)
            break;
        // Read before the round starts: a flush that asks during the round may follow a change the
        // round missed. If 3 is read here and request 4 arrives while saving, m_flushes becomes 3
        // and the next wait returns at once for another round.
        std::uint64_t requests = m_flush_requests;
        lock.unlock();
        if (refresh()) {
            std::lock_guard guard(m_lock);
            ++m_generation;
        }
        save();
        lock.lock();
        m_flushes = std::max(m_flushes, requests);
        m_saved.notify_all();
    }
}

void SessionStore::load()
{
    RestoreSettings settings = m_options.settings();
    LoadedSession loaded;
    // With restoring turned off the model starts empty, but it is still saved as long as a file is
    // set.
    if (settings.terminals && !m_options.file.empty())
        loaded = load_session_file(m_options.file, m_options.now());
    std::lock_guard guard(m_lock);
    // Whatever the pages saved while the file was read goes over what it held.
    for (const auto& window : m_session.windows()) {
        // A window can have reported its geometry before any state, so the two are carried over
        // separately.
        if (window.state.is_object())
            (void)loaded.session.set_window_state(window.label, window.state);
        if (window.geometry)
            loaded.session.set_geometry(window.label, *window.geometry);
    }
    for (const auto& [id, terminal] : m_session.terminals())
        if (terminal.output)
            loaded.session.set_output(id, *terminal.output);
    // Merged and swapped within one hold of the lock, so no change can slip in between and be
    // lost. m_generation is left alone, so early changes still count as unsaved.
    m_session = std::move(loaded.session);
    m_notice = std::move(loaded.notice);
    m_settings = settings;
    // A load problem without a kept copy means the file on disk is the only one, and writing would
    // destroy it.
    m_writable = !m_options.file.empty() && !(m_notice && !m_notice->kept_as);
    if (!m_options.file.empty() && !m_writable)
        log("[session] the session is not saved during this run, so the file that could not be read stays as it is");
    m_loaded = true;
    m_saved.notify_all();
}

bool SessionStore::refresh()
{
    std::set<std::string, std::less<>> named;
    // Conversations that already belong to a tab, extended while the loop runs, so two tabs never
    // get the same one in one round.
    std::set<std::string, std::less<>> taken;
    std::map<std::string, bool, std::less<>> has_session;
    {
        std::lock_guard guard(m_lock);
        named = m_session.terminal_ids();
        for (const auto& [id, terminal] : m_session.terminals()) {
            if (terminal.agent_session) {
                taken.insert(*terminal.agent_session);
                has_session[id] = true;
            }
        }
    }
    if (named.empty())
        return false;
    std::vector<TerminalReading> readings;
    // The callbacks for terminals, folders and conversations run without the lock, as they may be
    // slow.
    for (const LiveTerminal& live : m_options.live_terminals()) {
        if (!named.contains(live.id))
            continue;
        TerminalReading reading { .id = live.id,
                                  .folder = m_options.folder_of(live.shell),
                                  .program = live.program,
                                  .agent_session = std::nullopt };
        // The search is made only while a terminal has no conversation yet; otherwise the reading
        // leaves it empty and the model keeps what it has.
        if (agent_of(live.program) == "claude" && !has_session.contains(live.id) && m_options.find_agent_session) {
            reading.agent_session = m_options.find_agent_session(live, taken);
            if (reading.agent_session)
                taken.insert(*reading.agent_session);
        }
        readings.push_back(std::move(reading));
    }
    std::lock_guard guard(m_lock);
    return m_session.apply(readings);
}

void SessionStore::save()
{
    Session copy;
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(m_lock);
        // Nothing is written before the load, when the file must stay as it is, or when it already
        // holds the latest change.
        if (!m_loaded || !m_writable || m_generation == m_saved_generation)
            return;
        // Terminals that no window names any more are dropped before the copy, so they do not
        // reach the file.
        m_session.prune();
        copy = m_session;
        generation = m_generation;
    }
    std::string problem;
    auto rendered = render_session(copy, iso_utc(m_options.now()), m_options.limit);
    if (!rendered) {
        problem = rendered.error();
    } else {
        if (!rendered->cuts.empty())
            log(describe_cuts(rendered->cuts, m_options.limit));
        std::error_code error;
        std::filesystem::path folder = m_options.file.parent_path();
        // Only a folder made here gets its mode set; one that exists keeps the mode it has.
        if (!std::filesystem::exists(folder, error)) {
            std::filesystem::create_directories(folder, error);
            if (!error) // the session holds what the terminals showed: for this user only
                ::chmod(folder.c_str(), 0700);
        }
        auto written = write_file_atomically(m_options.file, rendered->text, 0600);
        if (!written)
            problem = written.error();
    }
    std::lock_guard guard(m_lock);
    if (problem.empty()) {
        // Records the change that was copied, not the latest one. If 7 was copied and 8 came
        // during the write, 7 differs from 8 and the next round writes again.
        m_saved_generation = std::max(m_saved_generation, generation);
        m_last_error.clear();
    } else if (problem != m_last_error) {
        m_last_error = problem;
        log("[session] cannot save the session to " + m_options.file.string() + ": " + problem);
    }
}

json SessionStore::restored_window(std::string_view label)
{
    Session copy;
    RestoreSettings settings;
    std::optional<LoadNotice> notice;
    std::size_t others = 0;
    {
        std::unique_lock lock(m_lock);
        // Ends even when the store is stopped early, because run() loads before it looks at
        // m_stopping.
        m_saved.wait(lock, [&] { return m_loaded; });
        copy = m_session;
        settings = m_settings;
        if (label == "main") {
            // Handed out once: a second request for the main window gets no notice.
            notice = std::exchange(m_notice, std::nullopt);
            others = m_opened ? 0 : m_session.unopened_windows();
        }
    }
    json state = settings.terminals
                     ? restored_state(
                           copy, label,
                           { .is_folder = m_options.is_folder, .home = m_options.home, .with_output = settings.output })
                     : json(nullptr);
    json reply = {
        { "restore", !state.is_null() },
        { "notice", nullptr },
        { "otherWindows", others },
        { "state", state },
        { "savedAt", copy.saved_at && !state.is_null() ? json(*copy.saved_at) : json(nullptr) },
    };
    if (notice)
        reply["notice"] = { { "kind", notice->problem == LoadProblem::Newer ? "newer" : "unreadable" },
                            { "keptAs", notice->kept_as ? json(notice->kept_as->string()) : json(nullptr) },
                            { "detail", notice->detail } };
    return reply;
}

json SessionStore::saved_tab(std::string_view terminal_id)
{
    Session copy;
    bool with_output = true;
    {
        std::unique_lock lock(m_lock);
        m_saved.wait(lock, [&] { return m_loaded; });
        copy = m_session;
        with_output = m_settings.output;
    }
    // Folders are looked at without the lock: a hung mount must not hold up the commands.
    return session::saved_tab(copy, terminal_id,
                              { .is_folder = m_options.is_folder, .home = m_options.home, .with_output = with_output });
}

std::vector<std::string>
SessionStore::open_restored_windows(const OpenWindow& open,
                                    const std::function<void(const WindowGeometry&)>& place_main)
{
    std::optional<WindowGeometry> main_geometry;
    {
        std::lock_guard guard(m_lock);
        // Returning before the load leaves m_opened unset, so a later call can still open the
        // windows.
        if (!m_loaded || m_opened || !m_settings.terminals)
            return {};
        m_opened = true;
        if (const SavedWindow* main = m_session.find("main"))
            main_geometry = main->geometry;
    }
    // The windows are made without the lock: making one reports its geometry back here at once.
    if (main_geometry)
        place_main(*main_geometry);
    std::vector<std::string> opened;
    for (;;) {
        // The outer optional says whether a window is waiting, the inner one whether it has a
        // saved geometry.
        std::optional<std::optional<WindowGeometry>> next;
        {
            std::lock_guard guard(m_lock);
            next = m_session.next_unopened();
        }
        if (!next)
            break;
        auto label = open(*next);
        std::unique_lock lock(m_lock);
        // Both branches take the first waiting window off the queue, which is what ends the loop;
        // a window that fails to open leaves the session too.
        if (label) {
            m_session.name_next_unopened(*label);
            opened.push_back(*label);
        } else {
            m_session.drop_next_unopened();
            log("[session] cannot open a window of the last session again: " + label.error());
        }
        changed(lock);
    }
    return opened;
}

std::expected<void, std::string> SessionStore::save_window_state(std::string_view label, json state)
{
    std::unique_lock lock(m_lock);
    auto saved = m_session.set_window_state(label, std::move(state));
    if (saved)
        changed(lock);
    return saved;
}

void SessionStore::save_output(std::string_view terminal_id, std::string_view output)
{
    std::unique_lock lock(m_lock);
    m_session.set_output(terminal_id, output);
    changed(lock);
}

void SessionStore::window_geometry_changed(std::string_view label, const WindowGeometry& geometry)
{
    std::unique_lock lock(m_lock);
    const SavedWindow* window = m_session.find(label);
    // The same geometry reported again is no change and causes no write.
    if (window && window->geometry == geometry)
        return;
    m_session.set_geometry(label, geometry);
    changed(lock);
}

void SessionStore::window_closed(std::string_view label, bool last)
{
    std::unique_lock lock(m_lock);
    if (m_session.window_closed(label, last))
        changed(lock);
}

bool SessionStore::flush(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_lock);
    if (m_stopping || !m_thread.joinable())
        return false;
    std::uint64_t request = ++m_flush_requests;
    m_wake.notify_all();
    bool done = m_saved.wait_for(lock, limit, [&] { return m_flushes >= request; });
    // A finished round is not enough: the answer is false if its write failed, if saving is off
    // with changes pending, or if something changed meanwhile.
    return done && m_saved_generation == m_generation;
}

void SessionStore::stop(std::chrono::milliseconds limit)
{
    (void)flush(limit);
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    // The limit covers the flush alone; the join waits for a round under way. Afterwards the
    // thread is no longer joinable, so the destructor skips its own join.
    if (m_thread.joinable())
        m_thread.join();
}

Session SessionStore::snapshot() const
{
    std::lock_guard guard(m_lock);
    return m_session;
}

}
