#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bw::net {

// What differs between the host's HTTP requests. Zero limits leave libcurl's own: five minutes to
// connect, no limit on the whole transfer.
struct HttpRequestOptions {
    // The address as text, or one already parsed and checked (not owned; it must outlive the call).
    std::string url {};
    CURLU* parsed_url = nullptr;
    // A POST of this body when set (not copied; it must outlive the call), else a GET.
    std::optional<std::string_view> post_body {};
    // Sent as they are: "Name: value", or "Name:" to leave out one that libcurl would add.
    std::vector<std::string> headers {};
    std::string user_agent {}; // none when empty
    // Redirects followed by libcurl (to http and https addresses only); otherwise a 3xx is the answer.
    bool follow_redirects = false;
    // An answer with an HTTP error status (400 and up) fails the transfer.
    bool fail_on_error_status = false;
    // No authentication, not even for an address that names a user.
    bool no_authentication = false;
    std::chrono::milliseconds connect_timeout {};
    std::chrono::milliseconds time_limit {}; // for the whole transfer
    // A transfer that moves less than one byte a second for this long is given up.
    std::chrono::seconds stall_limit {};
    // A body announced (by its Content-Length) as larger than this fails before it is read.
    std::uint64_t max_announced_size = 0;

    // Each piece of the body as it arrives; false ends the transfer (CURLE_WRITE_ERROR).
    std::function<bool(std::string_view)> on_body {};
    // Once, when the head of the final answer (status 200 and up) is in, and before its first body
    // piece: its status and content type ("" when it names none).
    std::function<void(long status, std::string_view content_type)> on_head {};
    // Asked at least once a second, also while nothing arrives; true ends the transfer
    // (CURLE_ABORTED_BY_CALLBACK).
    std::function<bool()> cancelled {};
};

struct HttpOutcome {
    CURLcode code = CURLE_OK;
    // libcurl's description of a failed transfer (its detailed text where it has one), else "".
    std::string error;
    long status = 0; // of the last answer; 0 when none came
    std::string content_type;
    std::optional<std::string> redirect_url; // the absolute address a redirect names, when not followed
};

// One HTTP transfer through libcurl, set up the way every request of the host is: only http and
// https are reached (by a redirect too), no signals, no ~/.netrc, no cookie engine. Headers (secrets
// included) stay inside the process. Fails only when no request could be made at all.
std::expected<HttpOutcome, std::string> http_request(const HttpRequestOptions& options);

}
