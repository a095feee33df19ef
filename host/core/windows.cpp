/*
 * Numbers and opens windows, and hands terminals over to them. Labels are the only record of which
 * numbers are taken: each creation lists the open windows, parses their labels and takes the
 * lowest gap from 2 up. A terminal moves by an "adopt-terminal" event carrying its id and name. An
 * open window gets it at once; a new one gets it after a delay, from a thread kept in a list under
 * a mutex. The registered commands hold a pointer to their object, which must outlive calls made
 * through the table.
 */
#include "core/windows.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <set>

namespace bw {

std::optional<std::uint32_t> window_number(std::string_view label)
{
    if (label == "main")
        return 1;
    constexpr std::string_view prefix = "window-";
    if (!label.starts_with(prefix))
        return std::nullopt;
    std::string_view digits = label.substr(prefix.size());
    if (digits.empty())
        return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    std::uint32_t n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // With only digits left, overflow is what fails here: 4294967296 is out of range. Leading
    // zeros pass, so "window-007" is 7.
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return n;
}

std::string next_window_label(const std::vector<WindowInfo>& existing)
{
    std::set<std::uint32_t> in_use;
    for (const auto& window : existing)
        if (auto n = window_number(window.label))
            in_use.insert(*n);
    // 1 belongs to "main" and is never given out, even if that window is closed. With main,
    // window-3 and window-x open the set is {1, 3} and the result window-2; with window-2 open as
    // well it is window-4.
    std::uint32_t n = 2;
    while (in_use.contains(n))
        ++n;
    return "window-" + std::to_string(n);
}

std::string window_title(std::string_view label)
{
    // A label without a number is shown as it stands: "other" gives "Brindlewick other".
    auto number = window_number(label);
    return "Brindlewick " + (number ? std::to_string(*number) : std::string(label));
}

std::string hand_over_payload(std::string_view terminal_id, std::string_view terminal_name)
{
    // The page reads the id first; a plain json object would sort its keys.
    return nlohmann::ordered_json { { "id", terminal_id }, { "name", terminal_name } }.dump();
}

WindowCommands::WindowCommands(WindowHost& windows, EventSink& events, std::chrono::milliseconds hand_over_delay)
    : m_windows(windows)
    , m_events(events)
    , m_hand_over_delay(hand_over_delay)
{
}

WindowCommands::~WindowCommands()
{
    // Destroying a jthread requests a stop and then joins, so a send still in its delay ends early
    // without emitting. The send threads never take this lock, so joining under it cannot
    // deadlock.
    std::lock_guard guard(m_threads_lock);
    m_delayed_sends.clear(); // jthread joins
}

std::expected<std::string, std::string> WindowCommands::create_window(bool empty)
{
    std::string label = next_window_label(m_windows.list_windows());
    WindowOptions options {
        .label = label,
        .title = window_title(label),
        .width = 1200,
        .height = 800,
        .page = empty ? "index.html?empty=1" : "index.html",
    };
    if (auto created = m_windows.create_window(options); !created)
        return std::unexpected(created.error());
    return options.label;
}

void WindowCommands::register_commands(CommandTable& table)
{
    using Void = std::expected<void, std::string>;

    table.add<>("open_new_window", Runs::Sync, {}, [this]() -> Void {
        if (auto label = create_window(false); !label)
            return std::unexpected(label.error());
        return {};
    });

    table.add<std::string, std::string>(
        "open_new_window_with_terminal", Runs::Sync, { "terminalId", "terminalName" },
        [this](std::string terminal_id, std::string terminal_name) -> Void {
            // The window comes first: its label is the event's target, and a failure returns
            // before a thread is started.
            auto label = create_window(true);
            if (!label)
                return std::unexpected(label.error());
            std::string payload = hand_over_payload(terminal_id, terminal_name);
            std::lock_guard guard(m_threads_lock);
            // Finished sends are cleared out here, so the list does not grow with each hand-over.
            // Setting `done` is a thread's last step, so the join in this erase is brief.
            std::erase_if(m_delayed_sends, [](const DelayedSend& d) { return d.done->load(); });
            auto done = std::make_shared<std::atomic<bool>>(false);
            // The label and payload are copied because the thread outlives this call.
            std::jthread thread([this, label = *label, payload, done](std::stop_token stop) {
                // Nothing notifies this private pair, and the predicate stays false: the wait ends
                // by timeout or by a stop request.
                std::mutex m;
                std::condition_variable_any cv;
                std::unique_lock lock(m);
                // Wakes early only when the process is shutting down.
                cv.wait_for(lock, stop, m_hand_over_delay, [] { return false; });
                // A send cut short must not emit, as its delay has not passed.
                if (!stop.stop_requested())
                    (void)m_events.emit_to(label, "adopt-terminal", payload);
                done->store(true);
            });
            m_delayed_sends.push_back({ done, std::move(thread) });
            return {};
        });

    table.add<std::string, std::string, std::string>(
        "send_terminal_to_window", Runs::Sync, { "terminalId", "terminalName", "targetWindow" },
        [this](std::string terminal_id, std::string terminal_name, std::string target) -> Void {
            // The sending window keeps the tab when this fails, so a window that has closed meanwhile
            // must be an error: otherwise the shell would run on where no window can reach it.
            auto windows = m_windows.list_windows();
            if (std::ranges::none_of(windows, [&](const WindowInfo& window) { return window.label == target; }))
                return std::unexpected("there is no window labelled " + target);
            return m_events.emit_to(target, "adopt-terminal", hand_over_payload(terminal_id, terminal_name));
        });

    table.add<>("list_windows", Runs::Sync, {}, [this]() -> std::expected<nlohmann::json, std::string> {
        // Starts as an array, so that no windows give [] and not null. Each entry is a [label,
        // title] pair in the host's order.
        nlohmann::json out = nlohmann::json::array();
        for (const auto& window : m_windows.list_windows())
            out.push_back({ window.label, window.title });
        return out;
    });
}

}
