// The bridge between a page and the host: messages from the page (checked, parsed and handed to the
// command table or the shell's operations) and events to the page.
#include "shell/gtk/bridge.h"
#include "shell/bridge_script.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/origin.h"
#include "shell/gtk/reply.h"
#include "shell/gtk/window.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <sys/random.h>

namespace bw::shell::gtk {

namespace {

// Events kept for a page that has not reported in yet; beyond this the oldest are dropped.
constexpr std::size_t max_queued_events = 512;

// Only pages of the app itself may talk to the host.
bool is_app_page(WebKitWebView* view)
{
    const char* uri = webkit_web_view_get_uri(view);
    return uri && is_app_page_uri(uri);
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
// measured. Asked with a number n (at most 16 MiB), it answers with a string of n bytes; asked with a
// string, it answers with the same string (a message and an answer of a command's sizes).
gboolean on_ping(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer)
{
    JSCContext* context = jsc_value_get_context(message);
    JSCValue* answer = nullptr;
    if (jsc_value_is_string(message)) {
        answer = JSC_VALUE(g_object_ref(message));
    } else if (jsc_value_is_number(message)) {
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

void answer(Reply& reply, const CommandResult& result)
{
    if (result)
        reply.succeed(*result);
    else
        reply.fail(result.error());
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data)
{
    auto* window = static_cast<Window*>(data);
    // Nothing may unwind through WebKit's C frames, which ends the process; the call's reply, if not
    // yet given, answers with an error as it goes.
    try {
        window->shell->handle_message(*window, message, reply);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brindlewick: a call from %s failed: %s\n", window->label.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "brindlewick: a call from %s failed\n", window->label.c_str());
    }
    return TRUE;
}

}

void connect_bridge(Window& window, bool automation)
{
    webkit_user_content_manager_register_script_message_handler_with_reply(window.content, bridge_handler_name,
                                                                           nullptr);
    g_signal_connect(window.content, "script-message-with-reply-received::brindlewick", G_CALLBACK(on_script_message),
                     &window);
    if (automation) {
        // Only for the bridge benchmark, which drives the app through automation.
        webkit_user_content_manager_register_script_message_handler_with_reply(window.content, "ping", nullptr);
        g_signal_connect(window.content, "script-message-with-reply-received::ping", G_CALLBACK(on_ping), nullptr);
    }
    window.token = new_bridge_token();
    std::string script = bridge_script(window.label, window.token);
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(window.content, user_script);
    webkit_user_script_unref(user_script);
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
    if (!request.is_object())
        return reply.fail("malformed bridge message");
    auto kind = request.find("kind");
    auto name = request.find("name");
    if (kind == request.end() || !kind->is_string() || name == request.end() || !name->is_string())
        return reply.fail("malformed bridge message");
    // Only the top frame's bridge script knows the token; frames inside the page do not.
    auto token = request.find("token");
    if (token == request.end() || !token->is_string() ||
        !same_secret(token->get_ref<const std::string&>(), window.token))
        return reply.fail("this frame may not call the host");
    const auto& kind_text = kind->get_ref<const std::string&>();
    if (kind_text != "shell" && kind_text != "command")
        return reply.fail("malformed bridge message");
    if (!is_allowed_caller(window.label))
        return reply.fail("window " + window.label + " is not allowed to call the host");
    // The request is this call's own, so its arguments are taken, not copied.
    auto found_args = request.find("args");
    nlohmann::json args = found_args != request.end() ? std::move(*found_args) : nlohmann::json::object();
    const auto& name_text = name->get_ref<const std::string&>();
    if (kind_text == "shell")
        return run_shell_operation(window, name_text, args, std::move(reply));

    auto prepared = m_commands->prepare(name_text, args);
    if (!prepared)
        return reply.fail(prepared.error());
    if (prepared->runs == Runs::Sync)
        return answer(reply, prepared->run());
    // The reply stays with its window on the main thread; the worker knows the call only by number,
    // so an answer for a window that has gone (or after the main loop has ended) reaches nothing.
    std::uint64_t call = ++m_last_call;
    window.pending_replies.emplace(call, std::move(reply));
    auto post = [this, label = window.label, call](CommandResult result) {
        run_on_main([this, label, call, result = std::move(result)] {
            Window* target = find(label);
            if (!target)
                return;
            auto pending = target->pending_replies.extract(call);
            if (!pending.empty())
                answer(pending.mapped(), result);
        });
    };
    m_pool->submit([run = std::move(prepared->run), post] { post(run()); },
                   [post](const std::string& error) { post(std::unexpected(error)); });
}

void GtkShell::deliver(Window& window, const std::string& event, const std::string& payload)
{
    if (!window.page_ready) {
        if (window.queued_events.size() >= max_queued_events) {
            // The oldest event goes, except a hand-over: dropping that would lose a terminal tab.
            auto victim =
                std::ranges::find_if(window.queued_events, [](const auto& e) { return e.first != "adopt-terminal"; });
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
    std::string script =
        "window.__brindlewick&&window.__brindlewick.__emit(" + to_json_text(event) + "," + to_json_text(payload) + ")";
    webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void GtkShell::page_started(Window& window)
{
    window.page_ready = true;
    for (auto& [event, payload] : std::exchange(window.queued_events, {}))
        deliver(window, event, payload);
}

void GtkShell::emit_all(std::string_view event, std::string_view payload)
{
    run_on_main([this, event = std::string(event), payload = std::string(payload)] {
        for (const auto& window : m_windows)
            deliver(*window, event, payload);
    });
}

std::expected<void, std::string> GtkShell::emit_to(std::string_view label, std::string_view event,
                                                   std::string_view payload)
{
    run_on_main([this, label = std::string(label), event = std::string(event), payload = std::string(payload)] {
        if (Window* window = find(label))
            deliver(*window, event, payload);
    });
    return {};
}

}
