// Start-up of the GTK shell: the display, the web context, the main window or the automation
// session that asks for it, and the scripted dialog answers of automation.
#include "shell/gtk/gtk_shell.h"

#include "core/app_info.h"
#include "core/windows.h"
#include "shell/gtk/assets.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/window.h"

#include <cstdio>
#include <cstdlib>

namespace bw::shell {

std::unique_ptr<DesktopShell> create_desktop_shell(int& argc, char**& argv)
{
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "brindlewick: cannot open a display (is DISPLAY set? try xvfb-run)\n");
        std::exit(1);
    }
    // The icon the desktop entry installs under the application id (a fallback icon when not installed).
    gtk_window_set_default_icon_name(app_info::bundle_id);
    return std::make_unique<gtk::GtkShell>();
}

}

namespace bw::shell::gtk {

namespace {

bool env_flag(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value && std::string_view(value) != "0";
}

std::string data_folder()
{
    return std::string(g_get_user_data_dir()) + "/" + app_info::bundle_id;
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data)
{
    return static_cast<GtkShell*>(data)->create_first_window_for_automation();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data)
{
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, app_info::product_name);
    webkit_application_info_set_version(info, 0, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

}

GtkShell::GtkShell()
{
    m_automation = env_flag("BRINDLEWICK_AUTOMATION");
    m_devtools = env_flag("BRINDLEWICK_DEVTOOLS");
    m_console = env_flag("BRINDLEWICK_CONSOLE");
    m_startup_log = env_flag("BRINDLEWICK_STARTUP_LOG");
    // Set for the whole process before any web view exists: WebKit reads it when it starts drawing, and
    // turning compositing off per view (the settings' acceleration policy) breaks related views.
    if (choose_compositing(std::getenv) == Compositing::Off)
        g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
    if (m_automation) {
        // Scripted answers for native dialogs, which automation cannot reach.
        if (const char* answers = std::getenv("BRINDLEWICK_DIALOG_ANSWERS")) {
            auto parsed = nlohmann::json::parse(answers, nullptr, false);
            if (parsed.is_array())
                for (auto& answer : parsed)
                    m_dialog_answers.push_back(answer);
            else
                std::fprintf(stderr, "brindlewick: BRINDLEWICK_DIALOG_ANSWERS is not a JSON array; ignored\n");
        }
    }
    std::string base = data_folder();
    std::string cache = std::string(g_get_user_cache_dir()) + "/" + app_info::bundle_id;
    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", (base + "/webview").c_str(), "base-cache-directory",
                                        (cache + "/webview").c_str(), nullptr);
    m_context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    if (m_startup_log)
        m_scheme.requested = [this](WebKitWebView* view, std::string_view path) {
            for (const auto& window : m_windows)
                if (window->view == view)
                    startup_mark(*window, "request:" + std::string(path));
        };
    register_app_scheme(m_context, &m_scheme);
    m_loop = g_main_loop_new(nullptr, FALSE);
    register_shell_operations();
}

GtkShell::~GtkShell()
{
    g_main_loop_unref(m_loop);
    g_object_unref(m_context);
}

int GtkShell::run(const CommandTable& commands, WorkerPool& workers)
{
    m_commands = &commands;
    m_pool = &workers;
    if (m_automation) {
        // The driver asks for the first web view itself; creating it here would leave it uncontrolled.
        webkit_web_context_set_automation_allowed(m_context, TRUE);
        g_signal_connect(m_context, "automation-started", G_CALLBACK(on_automation_started), this);
    } else {
        add_window(
            { .label = "main", .title = window_title("main"), .width = 1200, .height = 800, .page = "index.html" });
    }
    g_main_loop_run(m_loop);
    // Every window is gone with the replies it waited for; what other threads post from now on is
    // dropped, so no answer or event touches WebKit after the loop.
    close_main_queue();
    m_pool = nullptr;
    return 0;
}

WebKitWebView* GtkShell::create_first_window_for_automation()
{
    if (!find("main"))
        return add_window({ .label = "main", .title = window_title("main"), .page = "index.html" })->view;
    std::string label = next_window_label(list_windows());
    return add_window({ .label = label, .title = window_title(label), .page = "index.html" })->view;
}

void GtkShell::startup_mark(const Window& window, std::string_view what) const
{
    if (m_startup_log)
        std::fprintf(stderr, "brindlewick: startup %s %.*s %lld\n", window.label.c_str(), static_cast<int>(what.size()),
                     what.data(), static_cast<long long>(g_get_monotonic_time()));
}

std::optional<nlohmann::json> GtkShell::next_dialog_answer()
{
    if (!m_automation || m_dialog_answers.empty())
        return std::nullopt;
    nlohmann::json answer = std::move(m_dialog_answers.front());
    m_dialog_answers.pop_front();
    return answer;
}

}
