#pragma once

#include "core/command_table.h"
#include "core/host_interfaces.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bw {

// The number a window label occupies: 1 for "main", N for "window-N" (N a 32-bit unsigned value).
std::optional<std::uint32_t> window_number(std::string_view label);

// The title of the window with `label`: "Brindlewick N" for its window number N.
std::string window_title(std::string_view label);

// "window-N" with the lowest N ≥ 2 that no existing window uses.
std::string next_window_label(const std::vector<WindowInfo>& existing);

// The hand-over payload: {"id":…,"name":…} compactly, in that order.
std::string hand_over_payload(std::string_view terminal_id, std::string_view terminal_name);

// Window creation and moving terminal tabs between windows.
class WindowCommands {
public:
    WindowCommands(WindowHost& windows, EventSink& events,
                   std::chrono::milliseconds hand_over_delay = std::chrono::milliseconds(500));
    WindowCommands(const WindowCommands&) = delete;
    WindowCommands& operator=(const WindowCommands&) = delete;
    // Waits for pending delayed hand-overs.
    ~WindowCommands();

    // Creates "window-N" with the lowest free N ≥ 2; returns its label.
    std::expected<std::string, std::string> create_window(bool empty);

    void register_commands(CommandTable& table);

private:
    WindowHost& m_windows;
    EventSink& m_events;
    std::chrono::milliseconds m_hand_over_delay;
    std::mutex m_threads_lock;
    struct DelayedSend {
        std::shared_ptr<std::atomic<bool>> done;
        std::jthread thread;
    };
    std::vector<DelayedSend> m_delayed_sends;
};

}
