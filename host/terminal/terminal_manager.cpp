#include "terminal/terminal_manager.h"

#include "common/user_home.h"
#include "common/utf8.h"
#include "pty/program_name.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace bw::terminal {

namespace {

std::string default_directory()
{
    std::string home = user_home();
    if (!home.empty() && utf8::is_valid(home))
        return home;
    return "/";
}

std::string size_text(std::size_t bytes)
{
    constexpr std::size_t mebibyte = 1024 * 1024;
    if (bytes % mebibyte == 0)
        return std::to_string(bytes / mebibyte) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// How long the feeder waits before it tries a terminal again that signalled room but took nothing.
constexpr int retry_after_ms = 20;

}

TerminalManager::~TerminalManager()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_activity_wake.notify_all();
    if (m_watcher.joinable())
        m_watcher.join();
    if (m_feeder.joinable()) {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = ::write(m_wake.get(), &one, sizeof one);
        m_feeder.join();
    }
}

std::expected<bool, std::string> TerminalManager::spawn_shell(const std::string& id,
                                                              const std::optional<std::string>& cwd)
{
    return with_terminals([&](Terminals& terminals) -> std::expected<bool, std::string> {
        if (terminals.contains(id))
            return false;
        auto process = pty::PtyProcess::spawn(cwd ? *cwd : default_directory());
        if (!process)
            return std::unexpected(process.error().message);
        pid_t shell = process->pid();
        terminals.emplace(id, Session { .process = std::move(*process),
                                        .input = {},
                                        .activity = ActivityTracker(shell, m_activity_timings) });
        if (!m_watcher.joinable() && !m_stopping)
            m_watcher = std::thread([this] { watch_activity(); });
        return true;
    });
}

std::expected<void, std::string> TerminalManager::write_to_pty(std::string_view id, std::string_view data)
{
    if (data.empty())
        return {};
    auto queued = with_terminals([&](Terminals& terminals) -> std::expected<bool, std::string> {
        auto found = terminals.find(id);
        if (found == terminals.end())
            return false; // the data are dropped
        Session& session = found->second;
        if (session.input.size() + data.size() > m_input_limit) {
            return std::unexpected("the terminal takes no more input: " + size_text(m_input_limit) +
                                   " may wait for the program in it to read them, and " +
                                   std::to_string(session.input.size()) + " bytes are waiting");
        }
        if (session.activity.input())
            refresh_activity(found->first, session, ActivityTracker::Clock::now());
        if (!session.input.empty()) {
            session.input.push(data);
            return false; // the feeder is at work on this session already
        }
        auto bytes = std::span(reinterpret_cast<const unsigned char*>(data.data()), data.size());
        auto written = session.process.write_some(bytes);
        if (!written)
            return std::unexpected(written.error().message);
        session.input.push(data.substr(*written));
        return !session.input.empty();
    });
    if (!queued)
        return std::unexpected(queued.error());
    if (*queued)
        wake_feeder();
    return {};
}

void TerminalManager::wake_feeder()
{
    std::lock_guard guard(m_lock);
    if (m_stopping)
        return;
    if (!m_feeder.joinable()) {
        m_wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!m_wake) {
            std::perror("[terminal] cannot start the input feeder: eventfd");
            return;
        }
        m_feeder = std::thread([this] { feed(); });
        return;
    }
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(m_wake.get(), &one, sizeof one);
}

bool TerminalManager::feed_session(Session& session)
{
    bool progress = false;
    while (!session.input.empty()) {
        auto written = session.process.write_some(session.input.front());
        if (!written) {
            // The terminal is gone (its shell ended); nobody is left to read the rest.
            session.input.clear();
            return progress;
        }
        if (*written == 0)
            return progress;
        session.input.pop(*written);
        progress = true;
    }
    return progress;
}

void TerminalManager::feed()
{
    bool stalled = false;
    for (;;) {
        std::vector<pollfd> waits { { m_wake.get(), POLLIN, 0 } };
        std::vector<std::string> ids;
        {
            std::lock_guard guard(m_lock);
            if (m_stopping)
                return;
            if (!m_poisoned) {
                for (auto& [id, session] : m_terminals) {
                    if (session.input.empty())
                        continue;
                    ids.push_back(id);
                    waits.push_back({ session.process.master_descriptor(), POLLOUT, 0 });
                }
            }
        }
        // A terminal that said it had room but took nothing is tried again after a pause instead of
        // at once, so a disagreement between poll and write cannot spin.
        int timeout = ids.empty() ? -1 : retry_after_ms;
        nfds_t count = stalled ? 1 : waits.size();
        if (::poll(waits.data(), count, timeout) < 0 && errno != EINTR) {
            std::perror("[terminal] the input feeder stopped: poll");
            return;
        }
        std::uint64_t signals;
        [[maybe_unused]] ssize_t ignored = ::read(m_wake.get(), &signals, sizeof signals);

        // Every session with input is tried, whether poll reported it or the wait timed out: a
        // readiness report that was missed must not leave input waiting for ever.
        bool progress = false;
        try {
            (void)with_terminals([&](Terminals& terminals) -> std::expected<void, std::string> {
                for (const std::string& id : ids) {
                    auto found = terminals.find(id);
                    if (found != terminals.end())
                        progress = feed_session(found->second) || progress;
                }
                return {};
            });
        } catch (const std::exception& error) {
            std::fprintf(stderr, "[terminal] the input feeder stopped: %s\n", error.what());
            return;
        }
        stalled = !ids.empty() && !progress;
    }
}

std::expected<std::string, std::string> TerminalManager::read_from_pty(std::string_view id)
{
    return with_terminals([&](Terminals& terminals) -> std::expected<std::string, std::string> {
        auto session = terminals.find(id);
        if (session == terminals.end())
            return std::string();
        auto text = session->second.process.read();
        if (!text)
            return std::unexpected(text.error().message);
        if (!text->empty())
            note_output(session->first, session->second, *text);
        return std::move(*text);
    });
}

std::expected<void, std::string> TerminalManager::resize_pty(std::string_view id, std::uint16_t cols,
                                                             std::uint16_t rows)
{
    return with_terminals([&](Terminals& terminals) -> std::expected<void, std::string> {
        auto session = terminals.find(id);
        if (session == terminals.end())
            return {};
        if (auto result = session->second.process.resize(cols, rows); !result)
            return std::unexpected(result.error().message);
        return {};
    });
}

std::expected<void, std::string> TerminalManager::kill_shell(std::string_view id)
{
    return with_terminals([&](Terminals& terminals) -> std::expected<void, std::string> {
        auto session = terminals.find(id);
        if (session != terminals.end())
            terminals.erase(session); // ending the process sends SIGTERM and closes its terminal
        return {};
    });
}

std::expected<bool, std::string> TerminalManager::detach_terminal(std::string_view id)
{
    return with_terminals([&](Terminals& terminals) -> std::expected<bool, std::string> {
        return terminals.find(id) != terminals.end();
    });
}

std::expected<nlohmann::json, std::string> TerminalManager::terminal_activity()
{
    return with_terminals([&](Terminals& terminals) -> std::expected<nlohmann::json, std::string> {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& [id, session] : terminals)
            out.push_back(session.activity.current().to_json(id));
        return out;
    });
}

void TerminalManager::note_output(const std::string& id, Session& session, std::string_view text)
{
    auto now = ActivityTracker::Clock::now();
    session.activity.output(text, now);
    refresh_activity(id, session, now);
}

void TerminalManager::refresh_activity(const std::string& id, Session& session, ActivityTracker::Clock::time_point now)
{
    auto report = session.activity.update(now, session.process.foreground_group(), pty::program_name);
    if (report)
        m_activity_outbox.push_back(report->to_json(id).dump());
    // Output of a busy program only moves its time further out; the watcher is woken only for an
    // event or an earlier time than it sleeps until.
    auto due = session.activity.due();
    if (report || (due && *due < m_watcher_sleeps_until))
        m_activity_wake.notify_one();
}

void TerminalManager::watch_activity()
{
    using Clock = ActivityTracker::Clock;
    std::unique_lock lock(m_lock);
    try {
        while (!m_stopping) {
            Clock::time_point next = Clock::time_point::max();
            if (!m_poisoned) {
                PoisonOnUnwind poison(m_poisoned);
                Clock::time_point now = Clock::now();
                for (auto& [id, session] : m_terminals) {
                    if (auto due = session.activity.due(); due && *due <= now)
                        refresh_activity(id, session, now);
                    if (auto due = session.activity.due())
                        next = std::min(next, *due);
                }
            }
            if (!m_activity_outbox.empty()) {
                std::deque<std::string> payloads = std::exchange(m_activity_outbox, {});
                lock.unlock();
                if (m_events) {
                    for (const std::string& payload : payloads)
                        m_events->emit_all("terminal-activity", payload);
                }
                lock.lock();
                continue;
            }
            m_watcher_sleeps_until = next;
            if (next == Clock::time_point::max())
                m_activity_wake.wait(lock);
            else
                m_activity_wake.wait_until(lock, next);
            m_watcher_sleeps_until = Clock::time_point::min();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "[terminal] the activity watch stopped: %s\n", error.what());
    }
}

void register_terminal_commands(CommandTable& table, TerminalManager& terminals)
{
    table.add<std::string, std::optional<PathArgument>>(
        "spawn_shell", Runs::Sync, { "id", "cwd" }, [&terminals](std::string id, std::optional<PathArgument> cwd) {
            return terminals.spawn_shell(id, cwd ? std::optional(std::move(cwd->value)) : std::nullopt);
        });
    table.add<std::string, std::string>(
        "write_to_pty", Runs::Sync, { "id", "data" },
        [&terminals](std::string id, std::string data) { return terminals.write_to_pty(id, data); });
    table.add<std::string>("read_from_pty", Runs::Sync, { "id" },
                           [&terminals](std::string id) { return terminals.read_from_pty(id); });
    table.add<std::string, std::uint16_t, std::uint16_t>(
        "resize_pty", Runs::Sync, { "id", "cols", "rows" },
        [&terminals](std::string id, std::uint16_t cols, std::uint16_t rows) {
            return terminals.resize_pty(id, cols, rows);
        });
    table.add<std::string>("kill_shell", Runs::Sync, { "id" },
                           [&terminals](std::string id) { return terminals.kill_shell(id); });
    table.add<std::string>("detach_terminal", Runs::Sync, { "id" },
                           [&terminals](std::string id) { return terminals.detach_terminal(id); });
    table.add<>("get_terminal_activity", Runs::Sync, {}, [&terminals] { return terminals.terminal_activity(); });
}

}
