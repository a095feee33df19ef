#pragma once

#include "core/host_interfaces.h"
#include "shell/gtk/reply.h"

#include <cstdint>
#include <deque>
#include <gtk/gtk.h>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include <webkit2/webkit2.h>

namespace bw::shell::gtk {

class GtkShell;

// One top-level window with its web view. Owned by the shell; all fields are used on the main thread.
struct Window {
    GtkShell* shell = nullptr;
    std::string label;
    GtkWidget* widget = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    // The secret of this window's bridge script; messages without it are refused.
    std::string token;
    // Events wait here until the page's bridge has started, so none is lost while the page loads.
    // The queue is bounded, in case the page never reports in.
    bool page_ready = false;
    std::deque<std::pair<std::string, std::string>> queued_events;
    // Reloads after the page's process ended, counted within a time span (microseconds, monotonic).
    int crash_reloads = 0;
    gint64 first_crash_reload = 0;
    // Where the window is when it is not maximized, and whether it is.
    WindowGeometry geometry;
    // The page asked to decide about closing this window itself.
    bool intercept_close = false;
    // Paths of the files being dragged over the view, handed to the page when they are dropped, and
    // the drag they belong to (held, so no later drag can have its address).
    std::vector<std::string> drag_paths;
    GdkDragContext* drag_context = nullptr;
    // Replies of async commands under way, by call number; those still here when the window goes
    // are answered with an error then.
    std::map<std::uint64_t, Reply> pending_replies;
};

}
