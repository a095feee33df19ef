#include "shell/gtk/reply.h"

#include <cstring>

namespace bw::shell::gtk {

Reply::Reply(WebKitScriptMessageReply* reply, JSCContext* context)
    : m_reply(webkit_script_message_reply_ref(reply))
    , m_context(JSC_CONTEXT(g_object_ref(context)))
{
}

Reply::Reply(Reply&& other) noexcept
    : m_reply(std::exchange(other.m_reply, nullptr))
    , m_context(std::exchange(other.m_context, nullptr))
{
}

Reply::~Reply()
{
    if (m_reply)
        fail("the host dropped this call without an answer");
}

void Reply::succeed(const nlohmann::json& value)
{
    if (!m_reply)
        return;
    JSCValue* js;
    if (value.is_null()) {
        // Nothing to carry (most commands that change something): the cheapest answer there is.
        js = jsc_value_new_null(m_context);
    } else {
        // One string either way, since WebKit sends a string far more cheaply than an array: its
        // first character says what the rest is. "s": a string result as it is (documents, terminal
        // output travel without escaping and parsing); "j": JSON text, which the bridge parses.
        // JSON escapes NUL, and a string result is handed over with its length, so neither is cut short.
        std::string json;
        std::string_view text;
        char kind;
        if (value.is_string()) {
            kind = 's';
            text = value.get_ref<const std::string&>();
        } else {
            kind = 'j';
            json = to_json_text(value);
            text = json;
        }
        auto* buffer = static_cast<char*>(g_malloc(text.size() + 1));
        buffer[0] = kind;
        std::memcpy(buffer + 1, text.data(), text.size());
        GBytes* bytes = g_bytes_new_take(buffer, text.size() + 1);
        js = jsc_value_new_string_from_bytes(m_context, bytes);
        g_bytes_unref(bytes);
    }
    webkit_script_message_reply_return_value(m_reply, js);
    g_object_unref(js);
    webkit_script_message_reply_unref(std::exchange(m_reply, nullptr));
    g_object_unref(std::exchange(m_context, nullptr));
}

void Reply::fail(std::string_view message)
{
    if (!m_reply)
        return;
    std::string text(message);
    webkit_script_message_reply_return_error_message(m_reply, text.c_str());
    webkit_script_message_reply_unref(std::exchange(m_reply, nullptr));
    g_object_unref(std::exchange(m_context, nullptr));
}

std::string to_json_text(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}
