/*
 * Runs shells under string ids, each with its process, a queue of input not yet taken and a
 * tracker of what it is doing. Input that a terminal does not take at once is left to a feeder
 * thread, which polls the terminals and is woken through an eventfd. Output read from a shell
 * passes through its tracker, whose reports gather in an outbox. A watcher thread sends them as
 * events, revisits trackers that fall due and reads process names, giving up m_lock while it reads
 * names or sends. Both threads start on demand and are joined by the destructor.
 */
#include "terminal/terminal_manager.h"

#include "common/user_home.h"
#include "common/utf8.h"
#include "pty/program_name.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace bw::terminal {

namespace {

std::string default_directory()
{
    std::string home = user_home();
    // A home path that is not valid UTF-8 is passed over like an empty one, and the shell starts
    // in the root folder.
    if (!home.empty() && utf8::is_valid(home))
        return home;
    return "/";
}

// A folder a shell can be started in: an absolute path to an existing folder. Anything else would
// leave the shell in whatever folder the host itself happens to be in.
bool is_folder(const std::string& path)
{
    // The error_code overload does not throw: a missing or unreadable path simply gives false.
    std::error_code error;
    return path.starts_with('/') && std::filesystem::is_directory(path, error);
}

std::string size_text(std::size_t bytes)
{
    // Only whole multiples are shortened, so the limit is never rounded: 4194304 gives "4 MiB",
    // 1048577 gives "1048577 bytes".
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
        // Set under m_lock, so the watcher cannot test the flag, miss the notification and then go
        // to sleep. The lock must be released before the joins, because both threads need it to
        // see the flag.
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_activity_wake.notify_all();
    if (m_watcher.joinable())
        m_watcher.join();
    if (m_feeder.joinable()) {
        // The feeder sleeps in poll, not on the condition variable. The eventfd stays readable
        // until it is read, so a wake sent just before poll begins is not lost.
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = ::write(m_wake.get(), &one, sizeof one);
        m_feeder.join();
    }
}

// True when a shell was started, false when the id already has one; that shell is left as it is
// and cwd is ignored.
std::expected<bool, std::string> TerminalManager::spawn_shell(const std::string& id,
                                                              const std::optional<std::string>& cwd)
{
    return with_terminals([&](Terminals& terminals) -> std::expected<bool, std::string> {
        if (terminals.contains(id))
            return false;
        auto process = pty::PtyProcess::spawn(cwd && is_folder(*cwd) ? *cwd : default_directory());
        if (!process)
            return std::unexpected(process.error().message);
        // Taken now, because the process is moved into the map in the next statement.
        pid_t shell = process->pid();
        terminals.emplace(id, Session { .process = std::move(*process),
                                        .input = {},
                                        .activity = ActivityTracker(shell, m_activity_timings) });
        // One watcher serves all terminals. Once m_stopping is set none may be started, since the
        // destructor may already be past its join.
        if (!m_watcher.joinable() && !m_stopping) {
            try {
                m_watcher = std::thread([this] { watch_activity(); });
            } catch (const std::system_error& error) {
                // The terminal works without it; the next new terminal tries again.
                std::fprintf(stderr, "[terminal] cannot start the activity watch: %s\n", error.what());
            }
        }
        return true;
    });
}

// Writes straight to the terminal while nothing is queued and queues whatever it does not take.
// Success therefore means accepted, not yet read by the program; an unknown id also counts as
// success.
std::expected<void, std::string> TerminalManager::write_to_pty(std::string_view id, std::string_view data)
{
    if (data.empty())
        return {};
    auto queued = with_terminals([&](Terminals& terminals) -> std::expected<bool, std::string> {
        auto found = terminals.find(id);
        if (found == terminals.end())
            return false; // the data are dropped
        Session& session = found->second;
        // Data are refused whole, never in part. With a limit of 100 and 90 bytes waiting, 10 more
        // are accepted and 11 are refused. The check comes before the direct write, so a single
        // piece above the limit is refused even when nothing waits.
        if (session.input.size() + data.size() > m_input_limit) {
            return std::unexpected("the terminal takes no more input: " + size_text(m_input_limit) +
                                   " may wait for the program in it to read them, and " +
                                   std::to_string(session.input.size()) + " bytes are waiting");
        }
        // input() is true only when the program had asked for attention, so ordinary typing costs
        // no update.
        if (session.activity.input())
            refresh_activity(found->first, session, ActivityTracker::Clock::now());
        // Bytes are already waiting; a direct write here would overtake them and change the order
        // of the input.
        if (!session.input.empty()) {
            session.input.push(data);
            return false; // the feeder is at work on this session already
        }
        auto bytes = std::span(reinterpret_cast<const unsigned char*>(data.data()), data.size());
        auto written = session.process.write_some(bytes);
        if (!written)
            return std::unexpected(written.error().message);
        // If 4 of 10 bytes were taken, the other 6 are queued and the feeder is needed. If all
        // were taken, push ignores the empty rest and the queue stays empty.
        session.input.push(data.substr(*written));
        return !session.input.empty();
    });
    if (!queued)
        return std::unexpected(queued.error());
    // wake_feeder locks m_lock itself, so it is called only after with_terminals has returned.
    if (*queued)
        wake_feeder();
    return {};
}

void TerminalManager::wake_feeder()
{
    std::lock_guard guard(m_lock);
    if (m_stopping)
        return;
    // The first call creates the eventfd before the thread that polls it. It needs no signal
    // afterwards, since a new feeder collects the waiting sessions before its first poll.
    if (!m_feeder.joinable()) {
        m_wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!m_wake) {
            std::perror("[terminal] cannot start the input feeder: eventfd");
            return;
        }
        try {
            m_feeder = std::thread([this] { feed(); });
        } catch (const std::system_error& error) {
            // The input stays queued; the next write tries again.
            std::fprintf(stderr, "[terminal] cannot start the input feeder: %s\n", error.what());
        }
        return;
    }
    // Wakes add up in the eventfd's counter, so several of them before the feeder reads it cost
    // one round.
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(m_wake.get(), &one, sizeof one);
}

// Writes until the queue is empty or the terminal takes no more. True when at least one byte was
// taken, which feed uses to tell a stalled round.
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
        // The terminal is full for now; the rest keeps its place at the front for a later round.
        if (*written == 0)
            return progress;
        // Only the front piece was offered, so the count cannot pass its end, as pop requires.
        // With "abcd" and "ef" queued and 3 bytes taken, the next round of the loop offers "d",
        // then "ef".
        session.input.pop(*written);
        progress = true;
    }
    return progress;
}

void TerminalManager::feed()
{
    // True when the last round had sessions with input but none of them took a byte.
    bool stalled = false;
    for (;;) {
        // The eventfd must stay the first entry, because a stalled round polls that one alone.
        std::vector<pollfd> waits { { m_wake.get(), POLLIN, 0 } };
        std::vector<std::string> ids;
        {
            // The lock is held only to collect, not during poll. Ids are kept rather than
            // references, since a session may be erased while the feeder sleeps.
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
        // With two sessions waiting there are three entries. After a stalled round only the
        // eventfd is polled, so a terminal that keeps reporting room cannot end the 20 ms pause
        // early. Without any session the timeout is -1 and only a wake ends the wait.
        nfds_t count = stalled ? 1 : waits.size();
        if (::poll(waits.data(), count, timeout) < 0 && errno != EINTR) {
            std::perror("[terminal] the input feeder stopped: poll");
            return;
        }
        std::uint64_t signals;
        // Resets the counter, or the next poll would return at once. The descriptor does not
        // block, so after a timeout this read just fails, and its value is not used.
        [[maybe_unused]] ssize_t ignored = ::read(m_wake.get(), &signals, sizeof signals);

        // Every session with input is tried, whether poll reported it or the wait timed out: a
        // readiness report that was missed must not leave input waiting for ever.
        bool progress = false;
        try {
            (void)with_terminals([&](Terminals& terminals) -> std::expected<void, std::string> {
                for (const std::string& id : ids) {
                    auto found = terminals.find(id);
                    // The call stands left of the ||, so a session is still fed after an earlier
                    // one made progress.
                    if (found != terminals.end())
                        progress = feed_session(found->second) || progress;
                }
                return {};
            });
        } catch (const std::exception& error) {
            std::fprintf(stderr, "[terminal] the input feeder stopped: %s\n", error.what());
            return;
        }
        // Having nothing to feed is not a stall; the next round then waits for a wake.
        stalled = !ids.empty() && !progress;
    }
}

// An unknown id gives empty text, which a caller cannot tell from a terminal with nothing to read.
std::expected<std::string, std::string> TerminalManager::read_from_pty(std::string_view id)
{
    return with_terminals([&](Terminals& terminals) -> std::expected<std::string, std::string> {
        auto session = terminals.find(id);
        if (session == terminals.end())
            return std::string();
        auto text = session->second.process.read();
        if (!text)
            return std::unexpected(text.error().message);
        // An empty read must not count as output: it would set the time of the last output to now,
        // and a caller that keeps reading would keep a silent program from ever being reported as
        // waiting.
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
        // Resizing an id without a session succeeds and does nothing.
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
        // Killing an unknown id succeeds too, so the call can be repeated. Queued input and the
        // tracker go with the session; the feeder and the watcher look ids up again after each
        // unlocked stretch.
        if (session != terminals.end())
            terminals.erase(session); // ending the process sends SIGTERM and closes its terminal
        return {};
    });
}

// Only tells whether the id has a session; nothing is detached or changed.
std::expected<bool, std::string> TerminalManager::detach_terminal(std::string_view id)
{
    return with_terminals([&](Terminals& terminals) -> std::expected<bool, std::string> {
        return terminals.find(id) != terminals.end();
    });
}

std::expected<nlohmann::json, std::string> TerminalManager::terminal_activity()
{
    using Reports = std::vector<std::pair<std::string, ActivityReport>>;
    // The reports are copied out first and the JSON is built after with_terminals has returned.
    auto reports = with_terminals([&](Terminals& terminals) -> std::expected<Reports, std::string> {
        Reports out;
        for (const auto& [id, session] : terminals)
            out.emplace_back(id, session.activity.current());
        return out;
    });
    if (!reports)
        return std::unexpected(reports.error());
    // Made an array explicitly, so that no terminals gives [] and not null.
    nlohmann::json out = nlohmann::json::array();
    for (const auto& [id, report] : *reports)
        out.push_back(report.to_json(id));
    return out;
}

std::expected<std::vector<ShellFacts>, std::string> TerminalManager::shell_facts()
{
    return with_terminals([](Terminals& terminals) -> std::expected<std::vector<ShellFacts>, std::string> {
        std::vector<ShellFacts> out;
        out.reserve(terminals.size());
        for (const auto& [id, session] : terminals) {
            ShellFacts facts { .id = id, .shell = session.process.pid(), .foreground = -1, .program = {} };
            const ActivityReport& now = session.activity.current();
            // Asked afresh, because the tracker's last report may lag behind the terminal.
            pid_t group = session.process.foreground_group();
            // A foreground is given only when report and terminal agree that a program runs. If
            // shell 500 was last reported as running a program but group 500 holds the terminal
            // again, foreground stays -1 and program empty.
            if (now.state != ActivityState::Idle && now.state != ActivityState::Done && group > 0 &&
                group != facts.shell) {
                facts.foreground = group;
                facts.program = now.program;
            }
            out.push_back(std::move(facts));
        }
        return out;
    });
}

void TerminalManager::note_output(const std::string& id, Session& session, std::string_view text)
{
    // One time serves both the output and the update after it, so the tracker sees output that is
    // zero milliseconds old.
    auto now = ActivityTracker::Clock::now();
    try {
        session.activity.output(text, now);
    } catch (const std::exception& error) {
        // The tracker has been replaced and its report queued, so the update is skipped.
        activity_failed(id, session, error.what());
        return;
    }
    refresh_activity(id, session, now);
}

// Updates the tracker without ever waiting for a process name. When a name is missing the update
// changes nothing, the pid goes to names_wanted, and read_names calls this again with the answer.
// For the first program in a terminal the tracker asks for the shell and the program in the same
// update, so one reading serves both.
void TerminalManager::refresh_activity(const std::string& id, Session& session, ActivityTracker::Clock::time_point now)
{
    try {
        // Only names the watcher has read for this update are known; the others are asked for.
        auto name_of = [&session](pid_t pid) -> std::optional<std::string> {
            for (const auto& [read, name] : session.names_read) {
                if (read == pid)
                    return name;
            }
            // Several updates may run before the watcher collects the list; each pid is asked for
            // once.
            if (std::ranges::find(session.names_wanted, pid) == session.names_wanted.end())
                session.names_wanted.push_back(pid);
            return std::nullopt;
        };
        auto report = session.activity.update(now, session.process.foreground_group(), name_of);
        // A name is good for one update: a process renames itself when it executes a program.
        session.names_read.clear();
        if (report)
            m_activity_outbox.emplace_back(id, std::move(*report));
        // Output of a busy program only moves its time further out; the watcher is woken only for an
        // event, a name to read, or an earlier time than it sleeps until.
        auto due = session.activity.due();
        // If the watcher sleeps until second 5 and new output moves the due time to 6, it is left
        // asleep; it wakes at 5, finds nothing due and sleeps on until 6.
        if (report || !session.names_wanted.empty() || (due && *due < m_watcher_sleeps_until))
            m_activity_wake.notify_one();
    } catch (const std::exception& error) {
        activity_failed(id, session, error.what());
    }
}

// Replaces only the tracker; the process and its queued input go on. It is called from catch
// handlers, so it lets no exception of its own out.
void TerminalManager::activity_failed(const std::string& id, Session& session, const char* what)
{
    std::fprintf(stderr, "[terminal] the activity of terminal %s failed, it starts afresh: %s\n", id.c_str(), what);
    try {
        session.activity = ActivityTracker(session.process.pid(), m_activity_timings);
        // Questions and answers of the old tracker mean nothing to the new one, which starts
        // without a shell name.
        session.names_wanted.clear();
        session.names_read.clear();
        m_activity_outbox.emplace_back(id, session.activity.current()); // the windows clear its mark
        m_activity_wake.notify_one();
    } catch (const std::exception&) {
        // Without memory even for that, the mark stays until the terminal's next change.
    }
}

// Call with m_lock held. Updates every tracker that is due, moves the names asked for into wanted,
// and returns the earliest time at which any tracker is due again, or max() when none is.
ActivityTracker::Clock::time_point TerminalManager::refresh_due_activity(std::vector<NameRequest>& wanted)
{
    using Clock = ActivityTracker::Clock;
    Clock::time_point next = Clock::time_point::max();
    if (m_poisoned)
        return next;
    Clock::time_point now = Clock::now();
    for (auto& [id, session] : m_terminals) {
        if (auto due = session.activity.due(); due && *due <= now)
            refresh_activity(id, session, now);
        // Asked again, because the update above may have moved or cleared the time.
        if (auto due = session.activity.due())
            next = std::min(next, *due);
        // The exchange leaves the list empty, so the same question is not collected twice.
        // Questions raised by reads and writes on other threads are picked up here as well.
        if (!session.names_wanted.empty())
            wanted.push_back({ id, std::exchange(session.names_wanted, {}) });
    }
    return next;
}

// Entered and left with the lock held, but released in between: whatever the caller learned about
// the terminals before the call may be out of date after it.
void TerminalManager::read_names(std::unique_lock<std::mutex>& lock, std::vector<NameRequest> wanted)
{
    // names[i] holds the answers to wanted[i].
    std::vector<std::vector<std::pair<pid_t, std::string>>> names(wanted.size());
    lock.unlock();
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        for (pid_t pid : wanted[i].pids) {
            std::string name;
            try {
                name = m_program_name(pid);
            } catch (const std::exception& error) {
                // The program shows without a name; the terminal goes on.
                std::fprintf(stderr, "[terminal] cannot name process %d: %s\n", static_cast<int>(pid), error.what());
            }
            // A failed reading is stored as an empty name. Without an entry the tracker would ask
            // for the same pid again in every round.
            names[i].emplace_back(pid, std::move(name));
        }
    }
    lock.lock();
    if (m_poisoned || m_stopping)
        return;
    // Taken after the reading, which may have lasted a while.
    auto now = ActivityTracker::Clock::now();
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        // The terminal may have been killed meanwhile; its id is looked up again.
        auto found = m_terminals.find(wanted[i].id);
        if (found == m_terminals.end())
            continue;
        found->second.names_read = std::move(names[i]);
        // The answers are used at once and cleared by this call. If another program holds the
        // foreground by now, its name is asked for in turn.
        refresh_activity(found->first, found->second, now);
    }
}

void TerminalManager::send_events(std::unique_lock<std::mutex>& lock)
{
    // Taken while the lock is held; reports that arrive during the sending go into the emptied
    // outbox and are sent in a later round, so their order is kept.
    auto reports = std::exchange(m_activity_outbox, {});
    lock.unlock();
    for (const auto& [id, report] : reports) {
        // Each report has its own try, so one that fails does not take the rest with it.
        try {
            std::string payload = report.payload(id);
            if (m_events)
                m_events->emit_all("terminal-activity", payload);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "[terminal] an activity event of terminal %s was lost: %s\n", id.c_str(),
                         error.what());
        }
    }
    lock.lock();
}

// Each round updates what is due, then reads names, then sends, and sleeps only when none of these
// is left to do.
void TerminalManager::watch_activity()
{
    using Clock = ActivityTracker::Clock;
    std::unique_lock lock(m_lock);
    while (!m_stopping) {
        try {
            std::vector<NameRequest> wanted;
            Clock::time_point next = refresh_due_activity(wanted);
            if (!wanted.empty()) {
                read_names(lock, std::move(wanted));
                // The lock was released, so next may be stale; everything is worked out again
                // before sleeping. The same holds after sending.
                continue;
            }
            if (!m_activity_outbox.empty()) {
                send_events(lock);
                continue;
            }
            // refresh_activity compares new due times with this. The lock has been held since next
            // was computed, so no change can slip in between.
            m_watcher_sleeps_until = next;
            // max() means that no tracker changes by itself; only a notification ends this wait.
            if (next == Clock::time_point::max())
                m_activity_wake.wait(lock);
            else
                m_activity_wake.wait_until(lock, next);
            // No due time is earlier than min(), so an awake watcher is not notified for times it
            // will compute itself in its next round.
            m_watcher_sleeps_until = Clock::time_point::min();
        } catch (const std::exception& error) {
            // Every terminal's activity is contained on its own; whatever fails beyond that must not
            // end the watch of all of them. A pause keeps a lasting failure from filling the log.
            if (!lock.owns_lock())
                lock.lock();
            // The lock is owned again here, even if the failure came while it was released; the
            // wait below and the loop's test of m_stopping both need it.
            std::fprintf(stderr, "[terminal] the activity watch failed, it goes on in a second: %s\n", error.what());
            m_watcher_sleeps_until = Clock::time_point::min();
            // The destructor's notification ends the pause early, so stopping does not have to
            // wait out the second.
            m_activity_wake.wait_for(lock, std::chrono::seconds(1));
        }
    }
}

// The handlers keep a reference to the manager, so it must outlive every call made through the
// table.
void register_terminal_commands(CommandTable& table, TerminalManager& terminals)
{
    table.add<std::string, std::optional<PathArgument>>(
        "spawn_shell", Runs::Sync, { "id", "cwd" }, [&terminals](std::string id, std::optional<PathArgument> cwd) {
            // A missing cwd stays nullopt, which leads spawn_shell to the default folder.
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
    // No view calls it; kept on purpose: the command interface's way to ask whether an id has a session.
    table.add<std::string>("detach_terminal", Runs::Sync, { "id" },
                           [&terminals](std::string id) { return terminals.detach_terminal(id); });
    table.add<>("get_terminal_activity", Runs::Sync, {}, [&terminals] { return terminals.terminal_activity(); });
}

}
