// Building windows and their web views, and the signal handlers of both.
#include "shell/gtk/window.h"

#include "shell/gtk/bridge.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/opener.h"
#include "shell/gtk/origin.h"
#include "shell/gtk/reply.h"

#include "core/app_info.h"

#include <cstdio>
#include <memory>

namespace bw::shell::gtk {

namespace {

// A page whose process ends is reloaded, but not more often than this within the span below: a page
// that crashes while loading would otherwise be reloaded for ever.
constexpr int max_crash_reloads = 3;
constexpr gint64 crash_reload_span_us = 60 * G_USEC_PER_SEC;

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    auto* window = static_cast<Window*>(data);
    // A new document starts without a bridge; events wait until its bridge reports in.
    if (event == WEBKIT_LOAD_STARTED)
        window->page_ready = false;
    else if (event == WEBKIT_LOAD_FINISHED)
        window->shell->startup_mark(*window, "load-finished");
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string target = uri ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_navigation(target))
        return FALSE;
    // Everything else leaves the app: a link the user followed goes to the system browser, the rest is dropped.
    if (webkit_navigation_action_is_user_gesture(action) && is_external_url(target))
        (void)open_external_url(target);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data)
{
    auto* window = static_cast<Window*>(data);
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory";
    window->page_ready = false;
    gint64 now = g_get_monotonic_time();
    if (window->crash_reloads == 0 || now - window->first_crash_reload > crash_reload_span_us) {
        window->crash_reloads = 0;
        window->first_crash_reload = now;
    }
    if (++window->crash_reloads > max_crash_reloads) {
        std::fprintf(stderr,
                     "brindlewick: the page of %s ended (%s) %d times within a minute; not reloading it again\n",
                     window->label.c_str(), why, max_crash_reloads);
        return;
    }
    std::fprintf(stderr, "brindlewick: the page of %s ended (%s); reloading it\n", window->label.c_str(), why);
    webkit_web_view_reload(view);
}

GtkWidget* on_create_web_view(WebKitWebView*, WebKitNavigationAction*, gpointer)
{
    return nullptr; // pages never open windows of their own; the opener and decide-policy handle links
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* window = static_cast<Window*>(data);
    if (!window->intercept_close)
        return FALSE;
    window->shell->deliver(*window, "close-requested", window->label);
    return TRUE;
}

// Moves and sizes come as configure events; where no window manager configures a new window (a bare
// X server), the first report is its mapping.
gboolean on_configure_event(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* window = static_cast<Window*>(data);
    window->shell->window_geometry_changed(*window);
    return FALSE;
}

gboolean on_window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer data)
{
    auto* window = static_cast<Window*>(data);
    bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    if (maximized != window->geometry.maximized) {
        window->geometry.maximized = maximized;
        window->shell->window_geometry_changed(*window);
    }
    return FALSE;
}

// Puts a window where it was: position, size, maximized.
void place(GtkWindow* widget, const WindowGeometry& geometry)
{
    gtk_window_move(widget, geometry.x, geometry.y);
    gtk_window_resize(widget, geometry.width, geometry.height);
    if (geometry.maximized)
        gtk_window_maximize(widget);
    else
        gtk_window_unmaximize(widget);
}

void on_destroy(GtkWidget*, gpointer data)
{
    auto* window = static_cast<Window*>(data);
    window->shell->window_destroyed(*window);
}

// The drag whose files are remembered ends: its paths are forgotten, so no later drop (of text,
// say) can hand them to the page again.
void forget_drag(Window& window)
{
    window.drag_paths.clear();
    if (window.drag_context)
        g_object_unref(std::exchange(window.drag_context, nullptr));
}

void on_drag_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint,
                           gpointer data)
{
    auto* window = static_cast<Window*>(data);
    // The view asks for the data while the drag moves over it, once for each type it offers; only the
    // file list of this drag counts. The context is held, so a later drag cannot have its address.
    if (context != window->drag_context) {
        forget_drag(*window);
        window->drag_context = GDK_DRAG_CONTEXT(g_object_ref(context));
    }
    gchar** uris = gtk_selection_data_get_uris(selection);
    if (!uris)
        return;
    window->drag_paths.clear();
    for (gchar** uri = uris; *uri; ++uri) {
        if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
            window->drag_paths.emplace_back(path);
            g_free(path);
        }
    }
    g_strfreev(uris);
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint, gpointer data)
{
    auto* window = static_cast<Window*>(data);
    // The view handles the drop itself; the page additionally learns the files' absolute paths,
    // which the DOM never reveals. They are taken once the view is done with the drop (its data may
    // still be arriving), and only if they came with this drag; then they are forgotten.
    std::shared_ptr<GdkDragContext> drop(GDK_DRAG_CONTEXT(g_object_ref(context)), g_object_unref);
    run_when_idle([shell = window->shell, label = window->label, drop, x, y] {
        Window* w = shell->find(label);
        if (!w)
            return;
        std::vector<std::string> paths;
        if (w->drag_context == drop.get())
            paths = std::move(w->drag_paths);
        forget_drag(*w);
        if (paths.empty())
            return;
        nlohmann::json payload { { "paths", paths }, { "position", { { "x", x }, { "y", y } } } };
        shell->deliver(*w, "drag-drop", to_json_text(payload));
    });
    return FALSE;
}

}

std::string GtkShell::page_uri(std::string_view page) const
{
    std::string_view dev(app_info::dev_url);
    if (!dev.empty())
        return std::string(dev) + (dev.ends_with('/') ? "" : "/") + std::string(page);
    return "app://localhost/" + std::string(page);
}

Window* GtkShell::add_window(const WindowOptions& options)
{
    auto owned = std::make_unique<Window>();
    Window* window = owned.get();
    window->shell = this;
    window->label = options.label;

    window->content = webkit_user_content_manager_new();
    connect_bridge(*window, m_automation);

    // Every window's page runs in the web process of the windows already open (a further window
    // then costs its page, not a whole web process). The view keeps its own content manager, so its
    // bridge, token and label stay its own; the context and automation come from the related view.
    WebKitWebView* related = m_windows.empty() ? nullptr : m_windows.front()->view;
    if (related)
        window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                    "user-content-manager", window->content, nullptr));
    else
        window->view =
            WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context, "user-content-manager",
                                         window->content, "is-controlled-by-automation", m_automation, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(window->view);
    webkit_settings_set_enable_developer_extras(settings, m_devtools);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, m_console);
    g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), window);
    g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), window);
    g_signal_connect(window->view, "create", G_CALLBACK(on_create_web_view), window);
    g_signal_connect(window->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), window);
    g_signal_connect(window->view, "drag-data-received", G_CALLBACK(on_drag_data_received), window);
    g_signal_connect(window->view, "drag-drop", G_CALLBACK(on_drag_drop), window);

    window->widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window->widget), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window->widget), options.geometry ? options.geometry->width : options.width,
                                options.geometry ? options.geometry->height : options.height);
    if (options.geometry)
        place(GTK_WINDOW(window->widget), *options.geometry);
    gtk_container_add(GTK_CONTAINER(window->widget), GTK_WIDGET(window->view));
    g_signal_connect(window->widget, "delete-event", G_CALLBACK(on_delete_event), window);
    g_signal_connect(window->widget, "destroy", G_CALLBACK(on_destroy), window);
    g_signal_connect(window->widget, "configure-event", G_CALLBACK(on_configure_event), window);
    g_signal_connect(window->widget, "map-event", G_CALLBACK(on_configure_event), window);
    g_signal_connect(window->widget, "window-state-event", G_CALLBACK(on_window_state_event), window);

    m_windows.push_back(std::move(owned));
    webkit_web_view_load_uri(window->view, page_uri(options.page).c_str());
    gtk_widget_show_all(window->widget);
    return window;
}

std::expected<void, std::string> GtkShell::create_window(const WindowOptions& options)
{
    if (find(options.label))
        return std::unexpected("a window labelled " + options.label + " already exists");
    add_window(options);
    return {};
}

std::vector<WindowInfo> GtkShell::list_windows() const
{
    std::vector<WindowInfo> out;
    for (const auto& window : m_windows) {
        const char* title = gtk_window_get_title(GTK_WINDOW(window->widget));
        out.push_back({ window->label, title ? title : window->label });
    }
    return out;
}

void GtkShell::set_window_geometry(std::string_view label, const WindowGeometry& geometry)
{
    if (Window* window = find(label))
        place(GTK_WINDOW(window->widget), geometry);
}

void GtkShell::window_geometry_changed(Window& window)
{
    // A maximized window keeps the position and size it returns to.
    if (!window.geometry.maximized) {
        GtkWindow* widget = GTK_WINDOW(window.widget);
        gtk_window_get_position(widget, &window.geometry.x, &window.geometry.y);
        gtk_window_get_size(widget, &window.geometry.width, &window.geometry.height);
    }
    if (m_observer && window.geometry.width > 0 && window.geometry.height > 0)
        m_observer->window_geometry_changed(window.label, window.geometry);
}

Window* GtkShell::find(std::string_view label) const
{
    for (const auto& window : m_windows)
        if (window->label == label)
            return window.get();
    return nullptr;
}

void GtkShell::close_window_later(const std::string& label)
{
    run_on_main([this, label] {
        if (Window* w = find(label))
            gtk_widget_destroy(w->widget);
    });
}

void GtkShell::window_destroyed(Window& window)
{
    // The view and its content manager may outlive this window (WebKit holds references of its own)
    // and still emit signals; none of them may reach the freed window.
    g_signal_handlers_disconnect_by_data(window.view, &window);
    g_signal_handlers_disconnect_by_data(window.content, &window);
    g_signal_handlers_disconnect_by_data(window.widget, &window);
    forget_drag(window);
    g_object_unref(window.content);
    std::string label = window.label;
    std::erase_if(m_windows, [&](const auto& w) { return w.get() == &window; });
    if (m_observer)
        m_observer->window_closed(label, m_windows.empty());
    if (m_windows.empty())
        g_main_loop_quit(m_loop);
}

}
