/*
 * Wraps the shared HTTP request for the two needs of speech: a POST whose answer is gathered in
 * memory, and a download streamed into an open file. The two treat failure differently. The POST
 * hands back status, body and transfer error for the caller to judge, while the download turns
 * every failed transfer into an error.
 */
#include "speech/http.h"

#include "net/http_request.h"

namespace bw::speech {

namespace {

// Like the command-line tool, no overall time limit (models take long to download); a transfer that
// has stalled for two minutes is given up, so a dead connection cannot hold a stop for ever.
constexpr std::chrono::seconds connect_timeout(30);
constexpr std::chrono::seconds stall_limit(120);

}

std::expected<HttpReply, std::string> http_post(const std::string& url, const std::vector<std::string>& headers,
                                                const std::string& body)
{
    HttpReply reply;
    auto collect = [&](std::string_view piece) {
        reply.body.append(piece);
        return true;
    };
    auto outcome = net::http_request({
        .url = url,
        .post_body = body,
        .headers = headers,
        .connect_timeout = connect_timeout,
        .stall_limit = stall_limit,
        .on_body = collect,
    });
    // Only a request that could not be made ends here. A transfer cut off midway still returns a
    // reply, with the part of the body received so far and the error text.
    if (!outcome)
        return std::unexpected(outcome.error());
    reply.status = outcome->status;
    reply.transfer_error = outcome->error;
    return reply;
}

std::expected<void, std::string> http_download(const std::string& url, std::FILE* file,
                                               const std::atomic<bool>& cancelled)
{
    auto write = [&](std::string_view piece) {
        // A short write, as on a full disk, answers false.
        return std::fwrite(piece.data(), 1, piece.size(), file) == piece.size();
    };
    auto outcome = net::http_request({
        .url = url,
        .follow_redirects = true,
        .fail_on_error_status = true,
        .connect_timeout = connect_timeout,
        .stall_limit = stall_limit,
        .on_body = write,
        .cancelled = [&] { return cancelled.load(); },
    });
    if (!outcome)
        return std::unexpected(outcome.error());
    // Tested before the general case, so that a cancelled download gives this fixed word instead
    // of libcurl's description.
    if (outcome->code == CURLE_ABORTED_BY_CALLBACK)
        return std::unexpected(std::string("cancelled"));
    if (outcome->code != CURLE_OK)
        return std::unexpected(outcome->error);
    return {};
}

}
