#pragma once

#include "core/worker_pool.h"
#include "shell/desktop_shell.h"
#include "shell/gtk/assets.h"
#include "shell/gtk/notifications.h"
#include "shell/gtk/shell_operations.h"
#include "shell/rendering.h"

#include <cstdint>
#include <deque>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace bw::shell::gtk {

struct Window;

// GTK 3 + WebKitGTK 4.1. Every window and web view lives on the GTK main thread; events posted
// from other threads are moved there first. The class is spread over one file per job:
// gtk_shell.cpp (start-up and automation), window.cpp (building windows, their signal handlers),
// bridge.cpp (messages from pages, events to pages), shell_operations.cpp (the shell's operations).
class GtkShell final : public DesktopShell {
public:
    GtkShell();
    ~GtkShell() override;

    int run(const CommandTable& commands, WorkerPool& workers) override;
    void set_page_policy(std::function<std::string()> policy) override { m_scheme.page_policy = std::move(policy); }
    void set_ollama_forwarder(Forwarder forwarder) override { m_scheme.ollama = std::move(forwarder); }
    void set_window_observer(WindowObserver* observer) override { m_observer = observer; }

    void emit_all(std::string_view event, std::string_view payload) override;
    std::expected<void, std::string> emit_to(std::string_view window_label, std::string_view event,
                                             std::string_view payload) override;
    std::expected<void, std::string> create_window(const WindowOptions& options) override;
    std::vector<WindowInfo> list_windows() const override;
    void set_window_geometry(std::string_view label, const WindowGeometry& geometry) override;

    // Used by the backend's signal handlers.
    void handle_message(Window& window, JSCValue* message, WebKitScriptMessageReply* reply);
    void window_destroyed(Window& window);
    void window_geometry_changed(Window& window);
    Window* find(std::string_view label) const;
    void deliver(Window& window, const std::string& event, const std::string& payload);
    WebKitWebView* create_first_window_for_automation();
    bool automation() const { return m_automation; }
    // With BRINDLEWICK_STARTUP_LOG set, a line on standard error for each step of a page's start
    // (its load, its bridge's first calls), stamped with the monotonic clock, for the start-up benchmark.
    void startup_mark(const Window& window, std::string_view what) const;

private:
    void register_shell_operations();
    void run_shell_operation(Window& window, const std::string& name, const nlohmann::json& args, Reply reply);
    std::optional<nlohmann::json> next_dialog_answer();
    // The page's bridge reported in: the events kept for it are delivered.
    void page_started(Window& window);
    void close_window_later(const std::string& label);
    Window* add_window(const WindowOptions& options);
    std::string page_uri(std::string_view page) const;

    const CommandTable* m_commands = nullptr;
    WebKitWebContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    bool m_automation = false;
    // The web inspector, and the page's console on standard output.
    bool m_devtools = false;
    bool m_console = false;
    bool m_startup_log = false;
    std::deque<nlohmann::json> m_dialog_answers;
    std::vector<std::unique_ptr<Window>> m_windows;
    WorkerPool* m_pool = nullptr;
    std::uint64_t m_last_call = 0;
    AppSchemeHooks m_scheme;
    ShellOperations m_operations;
    WindowObserver* m_observer = nullptr;
    // Made at the first notification, on the main thread.
    std::unique_ptr<DesktopNotifier> m_notifier;
};

}
