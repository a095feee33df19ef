/*
 * Stands in for the window system and the event channel, so that window commands can be tested
 * without a display. One fake stores emitted events in order and lets a test block until enough
 * have arrived; a mutex guards them because a delayed hand-over emits from another thread. The
 * other keeps the list of open windows, which the commands read back to pick labels. It has no
 * lock, so only one thread at a time may use it.
 */
#pragma once

#include "core/host_interfaces.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace bw::fakes {

struct RecordedEvent {
    std::string target; // "*" for every window
    std::string name;
    std::string payload;
    bool operator==(const RecordedEvent&) const = default;
};

class FakeEventSink : public EventSink {
public:
    void emit_all(std::string_view event, std::string_view payload) override
    {
        record({ "*", std::string(event), std::string(payload) });
    }
    std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                             std::string_view payload) override
    {
        record({ std::string(label), std::string(event), std::string(payload) });
        return {};
    }
    std::vector<RecordedEvent> events() const
    {
        std::lock_guard guard(m_lock);
        return m_events;
    }
    // Waits until `count` events have arrived; false on timeout.
    bool wait_for_events(std::size_t count, std::chrono::milliseconds timeout)
    {
        // The count is checked before the first sleep, so events recorded before this call count
        // too.
        std::unique_lock lock(m_lock);
        return m_arrived.wait_for(lock, timeout, [&] { return m_events.size() >= count; });
    }

private:
    void record(RecordedEvent e)
    {
        {
            // The lock ends before the notify, so a woken waiter need not block on it.
            std::lock_guard guard(m_lock);
            m_events.push_back(std::move(e));
        }
        m_arrived.notify_all();
    }
    mutable std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<RecordedEvent> m_events;
};

class FakeWindowHost : public WindowHost {
public:
    FakeWindowHost() { m_windows.push_back({ "main", "Brindlewick 1" }); }
    std::expected<void, std::string> create_window(const WindowOptions& options) override
    {
        // The flag is not reset here: creations fail, leaving no record, until the test clears it.
        if (fail_next)
            return std::unexpected(std::string("display is gone"));
        created.push_back(options);
        m_windows.push_back({ options.label, options.title });
        return {};
    }
    std::vector<WindowInfo> list_windows() const override { return m_windows; }
    void remove(std::string_view label)
    {
        // Only the open list shrinks; `created` keeps its entry.
        std::erase_if(m_windows, [&](const WindowInfo& w) { return w.label == label; });
    }
    void add(std::string label) { m_windows.push_back({ label, label }); }

    bool fail_next = false;
    std::vector<WindowOptions> created;

private:
    std::vector<WindowInfo> m_windows;
};

}
