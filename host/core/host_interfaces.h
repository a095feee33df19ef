#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bw {

// Events from the host to the pages. The payload is a string, delivered to the page's listeners as is.
// May be called from any thread.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit_all(std::string_view event, std::string_view payload) = 0;
    // A label that belongs to no window is not an error: the event then reaches nobody.
    virtual std::expected<void, std::string> emit_to(std::string_view window_label, std::string_view event,
                                                     std::string_view payload) = 0;
};

struct WindowOptions {
    std::string label;
    std::string title;
    int width = 1200;
    int height = 800;
    std::string page = "index.html"; // relative to the UI root, may carry a query
};

struct WindowInfo {
    std::string label;
    std::string title;
};

// Creating and listing windows. Called on the main thread only.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual std::expected<void, std::string> create_window(const WindowOptions& options) = 0;
    virtual std::vector<WindowInfo> list_windows() const = 0;
};

}
