#include "shell/gtk/gtk_shell.h"

#include "core/app_info.h"
#include "core/windows.h"
#include "shell/bridge_script.h"
#include "shell/gtk/assets.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/opener.h"
#include "shell/gtk/reply.h"
#include "shell/gtk/window.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <algorithm>
#include <cerrno>
#include <glib/gstdio.h>
#include <sys/random.h>

namespace bw::shell {

std::unique_ptr<DesktopShell> create_desktop_shell(int& argc, char**& argv)
{
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "brindlewick: cannot open a display (is DISPLAY set? try xvfb-run)\n");
        std::exit(1);
    }
    return std::make_unique<gtk::GtkShell>();
}

}

namespace bw::shell::gtk {

namespace {

void run_on_main(std::function<void()> job)
{
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(job)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool env_flag(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value && std::string_view(value) != "0";
}

std::string data_folder()
{
    return std::string(g_get_user_data_dir()) + "/" + app_info::bundle_id;
}

// Events kept for a page that has not reported in yet; beyond this the oldest are dropped.
constexpr std::size_t max_queued_events = 512;
// A page whose process ends is reloaded, but not more often than this within the span below: a page
// that crashes while loading would otherwise be reloaded for ever.
constexpr int max_crash_reloads = 3;
constexpr gint64 crash_reload_span_us = 60 * G_USEC_PER_SEC;

// The development server's origin ("http://localhost:1420"), or "" in a build with embedded assets.
std::string_view dev_origin()
{
    std::string_view dev(app_info::dev_url);
    std::size_t scheme = dev.find("://");
    if (scheme == std::string_view::npos)
        return {};
    std::size_t path = dev.find('/', scheme + 3);
    return path == std::string_view::npos ? dev : dev.substr(0, path);
}

// The URI is on `origin` itself: the origin compared exactly, so "http://localhost:14200" is not on
// "http://localhost:1420".
bool on_origin(std::string_view uri, std::string_view origin)
{
    if (origin.empty() || !uri.starts_with(origin))
        return false;
    std::string_view rest = uri.substr(origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// Only pages of the app itself may talk to the host.
bool is_app_page(WebKitWebView* view)
{
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri)
        return false;
    std::string_view page(uri);
    return page.starts_with("app://localhost/") || on_origin(page, dev_origin());
}

bool is_app_navigation(std::string_view uri)
{
    return uri.starts_with("app://localhost/") || uri == "about:blank" || uri.starts_with("blob:") ||
           uri.starts_with("data:") || on_origin(uri, dev_origin());
}

// Compares in time independent of where the texts differ.
bool same_secret(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// 128 random bits as hex, fresh from the kernel.
std::string new_bridge_token()
{
    unsigned char bytes[16] = {};
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n > 0)
            filled += static_cast<std::size_t>(n);
        else if (errno != EINTR)
            break;
    }
    if (filled < sizeof bytes) {
        // No kernel randomness: GLib's generator still gives a value no page can guess in advance.
        for (auto& b : bytes)
            b = static_cast<unsigned char>(g_random_int_range(0, 256));
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// Answers at once, without the dispatcher: the floor against which the bridge's own cost is
// measured. Asked with a number n (at most 16 MiB), it answers with a string of n bytes.
gboolean on_ping(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer)
{
    JSCContext* context = jsc_value_get_context(message);
    JSCValue* answer = nullptr;
    if (jsc_value_is_number(message)) {
        double n = jsc_value_to_double(message);
        if (n > 0 && n <= 16 * 1024 * 1024) {
            std::string filler(static_cast<std::size_t>(n), 'x');
            answer = jsc_value_new_string(context, filler.c_str());
        }
    }
    if (!answer)
        answer = jsc_value_new_null(context);
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data)
{
    auto* window = static_cast<Window*>(data);
    window->shell->handle_message(*window, message, reply);
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    // A new document starts without a bridge; events wait until its bridge reports in.
    if (event == WEBKIT_LOAD_STARTED)
        static_cast<Window*>(data)->page_ready = false;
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
        std::fprintf(stderr, "brindlewick: the page of %s ended (%s) %d times within a minute; not reloading it again\n",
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

void on_destroy(GtkWidget*, gpointer data)
{
    auto* window = static_cast<Window*>(data);
    window->shell->window_destroyed(*window);
}

void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* selection, guint, guint, gpointer data)
{
    auto* window = static_cast<Window*>(data);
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

gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer data)
{
    auto* window = static_cast<Window*>(data);
    // The view handles the drop itself; the page additionally learns the files' absolute paths,
    // which the DOM never reveals.
    std::string label = window->label;
    GtkShell* shell = window->shell;
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer raw) -> gboolean {
            auto* job = static_cast<std::function<void()>*>(raw);
            (*job)();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>([shell, label, x, y] {
            Window* w = shell->find(label);
            if (!w || w->drag_paths.empty())
                return;
            nlohmann::json payload { { "paths", w->drag_paths }, { "position", { { "x", x }, { "y", y } } } };
            shell->deliver(*w, "drag-drop", to_json_text(payload));
        }),
        [](gpointer raw) { delete static_cast<std::function<void()>*>(raw); });
    return FALSE;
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
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", (base + "/webview").c_str(),
                                                                     "base-cache-directory", (cache + "/webview").c_str(),
                                                                     nullptr);
    m_context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    register_app_scheme(m_context, &m_page_policy);
    m_loop = g_main_loop_new(nullptr, FALSE);
    m_pool = std::make_unique<WorkerPool>(4);
}

GtkShell::~GtkShell()
{
    m_pool.reset();
    g_main_loop_unref(m_loop);
    g_object_unref(m_context);
}

int GtkShell::run(const CommandTable& commands)
{
    m_commands = &commands;
    if (m_automation) {
        // The driver asks for the first web view itself; creating it here would leave it uncontrolled.
        webkit_web_context_set_automation_allowed(m_context, TRUE);
        g_signal_connect(m_context, "automation-started", G_CALLBACK(on_automation_started), this);
    } else {
        add_window({ .label = "main", .title = "Brindlewick 1", .width = 1200, .height = 800, .page = "index.html" });
    }
    g_main_loop_run(m_loop);
    return 0;
}

WebKitWebView* GtkShell::create_first_window_for_automation()
{
    if (!find("main"))
        return add_window({ .label = "main", .title = "Brindlewick 1", .page = "index.html" })->view;
    std::string label = next_window_label(list_windows());
    return add_window({ .label = label, .title = "Brindlewick " + label.substr(7), .page = "index.html" })->view;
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
    webkit_user_content_manager_register_script_message_handler_with_reply(window->content, bridge_handler_name, nullptr);
    g_signal_connect(window->content, "script-message-with-reply-received::brindlewick", G_CALLBACK(on_script_message), window);
    if (m_automation) {
        // Only for the bridge benchmark, which drives the app through automation.
        webkit_user_content_manager_register_script_message_handler_with_reply(window->content, "ping", nullptr);
        g_signal_connect(window->content, "script-message-with-reply-received::ping", G_CALLBACK(on_ping), nullptr);
    }
    window->token = new_bridge_token();
    std::string script = bridge_script(options.label, window->token);
    WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(window->content, user_script);
    webkit_user_script_unref(user_script);

    window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context, "user-content-manager",
                                                window->content, "is-controlled-by-automation", m_automation, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(window->view);
    webkit_settings_set_enable_developer_extras(settings, env_flag("BRINDLEWICK_DEVTOOLS"));
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, env_flag("BRINDLEWICK_CONSOLE"));
    g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), window);
    g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), window);
    g_signal_connect(window->view, "create", G_CALLBACK(on_create_web_view), window);
    g_signal_connect(window->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), window);
    g_signal_connect(window->view, "drag-data-received", G_CALLBACK(on_drag_data_received), window);
    g_signal_connect(window->view, "drag-drop", G_CALLBACK(on_drag_drop), window);

    window->widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window->widget), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window->widget), options.width, options.height);
    gtk_container_add(GTK_CONTAINER(window->widget), GTK_WIDGET(window->view));
    g_signal_connect(window->widget, "delete-event", G_CALLBACK(on_delete_event), window);
    g_signal_connect(window->widget, "destroy", G_CALLBACK(on_destroy), window);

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

Window* GtkShell::find(std::string_view label) const
{
    for (const auto& window : m_windows)
        if (window->label == label)
            return window.get();
    return nullptr;
}

void GtkShell::window_destroyed(Window& window)
{
    // The view and its content manager may outlive this window (WebKit holds references of its own)
    // and still emit signals; none of them may reach the freed window.
    g_signal_handlers_disconnect_by_data(window.view, &window);
    g_signal_handlers_disconnect_by_data(window.content, &window);
    g_signal_handlers_disconnect_by_data(window.widget, &window);
    g_object_unref(window.content);
    std::erase_if(m_windows, [&](const auto& w) { return w.get() == &window; });
    if (m_windows.empty())
        g_main_loop_quit(m_loop);
}

void GtkShell::deliver(Window& window, const std::string& event, const std::string& payload)
{
    if (!window.page_ready) {
        if (window.queued_events.size() >= max_queued_events) {
            // The oldest event goes, except a hand-over: dropping that would lose a terminal tab.
            auto victim = std::ranges::find_if(window.queued_events, [](const auto& e) { return e.first != "adopt-terminal"; });
            if (victim != window.queued_events.end()) {
                std::fprintf(stderr, "brindlewick: the page of %s has not started; dropped its queued \"%s\" event\n",
                             window.label.c_str(), victim->first.c_str());
                window.queued_events.erase(victim);
            }
        }
        window.queued_events.emplace_back(event, payload);
        return;
    }
    // Name and payload are JSON string literals, so no content can break out of them.
    std::string script = "window.__brindlewick&&window.__brindlewick.__emit(" + to_json_text(event) + "," +
                         to_json_text(payload) + ")";
    webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void GtkShell::emit_all(std::string_view event, std::string_view payload)
{
    run_on_main([this, event = std::string(event), payload = std::string(payload)] {
        for (const auto& window : m_windows)
            deliver(*window, event, payload);
    });
}

std::expected<void, std::string> GtkShell::emit_to(std::string_view label, std::string_view event, std::string_view payload)
{
    run_on_main([this, label = std::string(label), event = std::string(event), payload = std::string(payload)] {
        if (Window* window = find(label))
            deliver(*window, event, payload);
    });
    return {};
}

std::optional<nlohmann::json> GtkShell::next_dialog_answer()
{
    if (!m_automation || m_dialog_answers.empty())
        return std::nullopt;
    nlohmann::json answer = std::move(m_dialog_answers.front());
    m_dialog_answers.pop_front();
    return answer;
}

void GtkShell::handle_message(Window& window, JSCValue* message, WebKitScriptMessageReply* raw_reply)
{
    Reply reply(raw_reply, jsc_value_get_context(message));
    if (!is_app_page(window.view))
        return reply.fail("this page may not call the host");
    if (!jsc_value_is_string(message))
        return reply.fail("malformed bridge message");
    char* text = jsc_value_to_string(message);
    nlohmann::json request = nlohmann::json::parse(text, nullptr, false);
    g_free(text);
    if (!request.is_object() || !request.contains("kind") || !request["kind"].is_string() || !request.contains("name") ||
        !request["name"].is_string())
        return reply.fail("malformed bridge message");
    // Only the top frame's bridge script knows the token; frames inside the page do not.
    auto token = request.find("token");
    if (token == request.end() || !token->is_string() || !same_secret(token->get<std::string>(), window.token))
        return reply.fail("this frame may not call the host");
    std::string kind = request["kind"];
    std::string name = request["name"];
    nlohmann::json args = request.contains("args") ? request["args"] : nlohmann::json::object();

    if (kind != "shell" && kind != "command")
        return reply.fail("malformed bridge message");
    if (!is_allowed_caller(window.label))
        return reply.fail("window " + window.label + " is not allowed to call the host");
    if (kind == "shell")
        return handle_shell_operation(window, name, args, std::move(reply));

    auto prepared = m_commands->prepare(name, args);
    if (!prepared)
        return reply.fail(prepared.error());
    auto finish = [](Reply& r, const CommandResult& result) {
        if (result)
            r.succeed(*result);
        else
            r.fail(result.error());
    };
    if (prepared->runs == Runs::Sync)
        return finish(reply, prepared->run());
    auto shared_reply = std::make_shared<Reply>(std::move(reply));
    m_pool->submit([run = std::move(prepared->run), shared_reply, finish] {
        auto result = std::make_shared<CommandResult>(run());
        run_on_main([shared_reply, result, finish] { finish(*shared_reply, *result); });
    });
}

void GtkShell::handle_shell_operation(Window& window, const std::string& operation, const nlohmann::json& args, Reply reply)
{
    auto string_arg = [&](const char* key) -> std::optional<std::string> {
        if (!args.is_object() || !args.contains(key) || !args[key].is_string())
            return std::nullopt;
        return args[key].get<std::string>();
    };

    if (operation == "webview.ready") {
        window.page_ready = true;
        auto queued = std::exchange(window.queued_events, {});
        reply.succeed(nullptr);
        for (auto& [event, payload] : queued)
            deliver(window, event, payload);
        return;
    }
    if (operation == "window.setTitle") {
        auto title = string_arg("title");
        if (!title)
            return reply.fail("window.setTitle: `title` must be a string");
        gtk_window_set_title(GTK_WINDOW(window.widget), title->c_str());
        return reply.succeed(nullptr);
    }
    if (operation == "window.interceptClose") {
        window.intercept_close = !args.is_object() || !args.contains("enabled") || args["enabled"] != false;
        return reply.succeed(nullptr);
    }
    if (operation == "window.close") {
        reply.succeed(nullptr);
        // Destroyed after this call has been answered.
        std::string label = window.label;
        run_on_main([this, label] {
            if (Window* w = find(label))
                gtk_widget_destroy(w->widget);
        });
        return;
    }
    if (operation == "opener.openUrl") {
        auto url = string_arg("url");
        if (!url)
            return reply.fail("opener.openUrl: `url` must be a string");
        auto opened = open_external_url(*url);
        return opened ? reply.succeed(nullptr) : reply.fail(opened.error());
    }
    if (operation == "dialog.open") {
        if (auto answer = next_dialog_answer())
            return reply.succeed(*answer);
        auto shared_reply = std::make_shared<Reply>(std::move(reply));
        show_open_dialog(GTK_WINDOW(window.widget), args, [shared_reply](CommandResult result) {
            if (result)
                shared_reply->succeed(*result);
            else
                shared_reply->fail(result.error());
        });
        return;
    }
    reply.fail("unknown shell operation " + operation);
}

}
