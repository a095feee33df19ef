#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <webkit2/webkit2.h>

namespace bw::shell::gtk {

// The answer to one bridge call. Move-only; answers exactly once (with an error if the owner never
// did), on the main thread.
class Reply {
public:
    Reply(WebKitScriptMessageReply* reply, JSCContext* context);
    Reply(Reply&& other) noexcept;
    Reply& operator=(Reply&&) = delete;
    Reply(const Reply&) = delete;
    ~Reply();

    // The value reaches the page as data (a string, or JSON text the bridge parses); nothing of it is evaluated.
    void succeed(const nlohmann::json& value);
    void fail(std::string_view message);

private:
    WebKitScriptMessageReply* m_reply;
    JSCContext* m_context;
};

// JSON text safe for any string content (invalid UTF-8 becomes U+FFFD).
std::string to_json_text(const nlohmann::json& value);

}
