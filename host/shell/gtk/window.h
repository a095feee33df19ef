#pragma once

#include <gtk/gtk.h>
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
    // Events wait here until the page's bridge has started, so none is lost while the page loads.
    bool page_ready = false;
    std::vector<std::pair<std::string, std::string>> queued_events;
    // The page asked to decide about closing this window itself.
    bool intercept_close = false;
    // Paths of the files being dragged over the view, handed to the page when they are dropped.
    std::vector<std::string> drag_paths;
};

}
