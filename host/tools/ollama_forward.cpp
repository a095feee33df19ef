/*
 * Relays one request to the Ollama server and streams the answer into the sink. Address, method
 * and path are checked in that order before the network is used, so a refused request leaves the
 * sink uncalled. One transfer then drives callbacks that share two flags, head sent and page gone,
 * and these decide afterwards between success, an error text and a late head.
 */
#include "tools/ollama_forward.h"

#include "core/page_policy.h"
#include "net/http_request.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace bw::tools {

namespace {

// '?', '#' and '%' are not in the set, so a path cannot carry a query or an encoded byte:
// "/api/tags" passes, "/api/tags?x=1" does not.
bool allowed_path(std::string_view path)
{
    if (!path.starts_with("/api/") || path.find("..") != std::string_view::npos)
        return false;
    return std::ranges::all_of(
        path, [](unsigned char c) { return std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-'; });
}

}

std::expected<void, std::string> forward_to_ollama(std::string_view server, const ForwardedRequest& request,
                                                   ForwardSink& sink)
{
    std::string base(server.empty() ? default_ollama_url : server);
    while (base.ends_with('/'))
        base.pop_back();
    if (!web_origin(base))
        return std::unexpected("the Ollama address \"" + base + "\" is not an http or https address");
    if (request.method != "GET" && request.method != "POST")
        return std::unexpected("the Ollama server is not asked with " + request.method);
    if (!allowed_path(request.path))
        return std::unexpected("\"" + request.path + "\" is not a path of the Ollama API");

    std::string url = base + request.path;
    bool head_sent = false;
    bool page_gone = false;
    auto head = [&](long status, std::string_view type) {
        head_sent = true;
        sink.head(static_cast<int>(status), type.empty() ? "application/octet-stream" : std::string(type));
    };
    auto pass_on = [&](std::string_view piece) {
        page_gone = !sink.data(piece);
        return !page_gone;
    };
    // Once true it stays true, whichever callback noticed first.
    auto gone = [&] {
        page_gone = page_gone || sink.cancelled();
        return page_gone;
    };
    bool post = request.method == "POST";
    auto outcome = net::http_request({
        .url = url,
        .post_body = post ? std::optional<std::string_view>(request.body) : std::nullopt,
        .headers = post ? std::vector<std::string> { "Content-Type: application/json", "Expect:" }
                        : std::vector<std::string> {},
        // A model may think for minutes before its first word: no limit on the whole answer.
        .connect_timeout = std::chrono::seconds(10),
        .on_body = pass_on,
        .on_head = head,
        .cancelled = gone,
    });
    if (!outcome)
        return std::unexpected(outcome.error());
    // Tested before the transfer's code, because a stop the page asked for also ends the transfer
    // early.
    if (page_gone)
        return {};
    if (outcome->code != CURLE_OK && !head_sent)
        return std::unexpected("the Ollama server at " + base +
                               " did not answer: " + curl_easy_strerror(outcome->code));
    // A server that ended the answer early leaves the page a shorter body.
    if (!head_sent)
        head(outcome->status, outcome->content_type);
    return {};
}

}
