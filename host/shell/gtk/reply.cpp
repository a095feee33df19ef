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
    std::string text = to_json_text(value);
    // JSON escapes NUL, so the text is a proper C string.
    JSCValue* js = jsc_value_new_string(m_context, text.c_str());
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
