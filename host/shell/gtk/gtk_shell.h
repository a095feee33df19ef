#pragma once

#include "core/worker_pool.h"
#include "shell/desktop_shell.h"

#include <deque>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace bw::shell::gtk {

struct Window;
class Reply;

// GTK 3 + WebKitGTK 4.1. Every window and web view lives on the GTK main thread; events posted
// from other threads are moved there first.
class GtkShell final : public DesktopShell {
public:
    GtkShell();
    ~GtkShell() override;

    int run(const CommandTable& commands) override;
    void set_page_policy(std::function<std::string()> policy) override { m_page_policy = std::move(policy); }

    void emit_all(std::string_view event, std::string_view payload) override;
    std::expected<void, std::string> emit_to(std::string_view window_label, std::string_view event,
                                             std::string_view payload) override;
    std::expected<void, std::string> create_window(const WindowOptions& options) override;
    std::vector<WindowInfo> list_windows() const override;

    // Used by the backend's signal handlers.
    void handle_message(Window& window, JSCValue* message, WebKitScriptMessageReply* reply);
    void window_destroyed(Window& window);
    Window* find(std::string_view label) const;
    void deliver(Window& window, const std::string& event, const std::string& payload);
    WebKitWebView* create_first_window_for_automation();
    bool automation() const { return m_automation; }
    std::optional<nlohmann::json> next_dialog_answer();

private:
    void handle_shell_operation(Window& window, const std::string& operation, const nlohmann::json& args, Reply reply);
    Window* add_window(const WindowOptions& options);
    std::string page_uri(std::string_view page) const;

    const CommandTable* m_commands = nullptr;
    WebKitWebContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    bool m_automation = false;
    std::deque<nlohmann::json> m_dialog_answers;
    std::vector<std::unique_ptr<Window>> m_windows;
    std::unique_ptr<WorkerPool> m_pool;
    std::function<std::string()> m_page_policy;
};

}
