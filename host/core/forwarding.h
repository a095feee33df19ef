#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace bw {

// A request of an app page that the host makes on its behalf, to a server that the settings name
// (the Ollama server): the page names only the method, the path and the body.
struct ForwardedRequest {
    std::string method; // "GET" or "POST"
    std::string path; // "/api/chat"
    std::string body;
};

// Takes the answer as it arrives; called on the forwarding thread.
class ForwardSink {
public:
    virtual ~ForwardSink() = default;
    // Once, before any data: the server's status and content type.
    virtual void head(int status, const std::string& content_type) = 0;
    // A piece of the body; false when the page no longer reads it (the transfer stops).
    virtual bool data(std::string_view bytes) = 0;
    // Asked while waiting for the server: true once the page has gone.
    virtual bool cancelled() = 0;
};

// Makes the request and streams the answer into the sink. Runs on a thread of its own, as long as
// the answer takes. Fails with a text, before any head, when the server cannot be reached or the
// request is not allowed; a page sees that as a failed request.
using Forwarder = std::function<std::expected<void, std::string>(const ForwardedRequest&, ForwardSink&)>;

}
