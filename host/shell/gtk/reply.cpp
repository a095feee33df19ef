#include "shell/gtk/reply.h"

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
    if (value.is_string()) {
        // Strings (documents, terminal output) travel as they are, without escaping and parsing.
        const auto& text = value.get_ref<const std::string&>();
        GBytes* bytes = g_bytes_new(text.data(), text.size());
        js = jsc_value_new_string_from_bytes(m_context, bytes);
        g_bytes_unref(bytes);
    } else {
        // Everything else as JSON text in a one-element array, which the bridge parses; JSON
        // escapes NUL, so the text is a proper C string.
        std::string text = to_json_text(value);
        JSCValue* element = jsc_value_new_string(m_context, text.c_str());
        GPtrArray* array = g_ptr_array_new();
        g_ptr_array_add(array, element);
        js = jsc_value_new_array_from_garray(m_context, array);
        g_ptr_array_unref(array);
        g_object_unref(element);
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
