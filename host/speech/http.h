#pragma once

#include <atomic>
#include <cstdio>
#include <expected>
#include <string>
#include <vector>

namespace bw::speech {

struct HttpReply {
    long status = 0;
    std::string body;
    // libcurl's description when the transfer failed (no connection, cut off, ...), else "".
    std::string transfer_error;
};

// One POST through libcurl, inside the host: headers (secrets included) never reach a command line.
// Redirects are not followed. Fails only when no request could be made at all.
std::expected<HttpReply, std::string> http_post(const std::string& url, const std::vector<std::string>& headers,
                                                const std::string& body);

// GET `url` following redirects, written straight into `file`. Fails with libcurl's description
// when the transfer fails or the server answers with an HTTP error status. Setting `cancelled` ends
// the transfer within about a second, also while it stalls (the error is then "cancelled").
std::expected<void, std::string> http_download(const std::string& url, std::FILE* file,
                                               const std::atomic<bool>& cancelled);

}
