#pragma once

#include <expected>
#include <optional>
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

// Where a window is and how large, as the window system reports it: the position of its frame on
// the screen and the size of its content, plus whether it is maximized (then position and size are
// those it returns to).
struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;
    bool operator==(const WindowGeometry&) const = default;
};

struct WindowOptions {
    std::string label;
    std::string title;
    int width = 1200;
    int height = 800;
    std::string page = "index.html"; // relative to the UI root, may carry a query
    // A window opened again where it was: its position, size and maximized state (width and height
    // above are then ignored). The window system may still place it elsewhere.
    std::optional<WindowGeometry> geometry = std::nullopt;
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
    // Moves and sizes an open window; a label no window has changes nothing.
    virtual void set_window_geometry(std::string_view label, const WindowGeometry& geometry)
    {
        (void)label;
        (void)geometry;
    }
};

// What happens to the windows, told by the desktop shell on the main thread.
class WindowObserver {
public:
    virtual ~WindowObserver() = default;
    // The window was moved, resized, maximized or restored.
    virtual void window_geometry_changed(std::string_view label, const WindowGeometry& geometry) = 0;
    // The window has gone; `last` when no window is left (the application ends).
    virtual void window_closed(std::string_view label, bool last) = 0;
};

}
