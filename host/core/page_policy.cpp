/*
 * Builds the Content-Security-Policy text for the pages and reduces web addresses to their
 * origins. The policy is a fixed string apart from one optional origin in connect-src, which first
 * goes through web_origin(). That function takes the address apart from left to right (scheme,
 * authority, host, port) and gives nothing as soon as a part does not fit.
 */
#include "core/page_policy.h"

#include <algorithm>
#include <cctype>

namespace bw {

namespace {

// The hosts the assistant's provider clients call; the UI keeps the same list.
constexpr std::string_view provider_api_origins = "https://api.openai.com https://api.anthropic.com "
                                                  "https://generativelanguage.googleapis.com";

bool is_host_char(char c)
{
    // The cast is needed because passing a negative char, such as a byte of UTF-8 text, to the
    // ctype functions is undefined.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
}

bool is_ipv6_char(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}

std::optional<std::string> web_origin(std::string_view url)
{
    auto separator = url.find("://");
    if (separator == std::string_view::npos)
        return std::nullopt;
    std::string scheme = lower(url.substr(0, separator));
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    std::string_view rest = url.substr(separator + 3);
    // Path, query and fragment are cut off here. A user part stays in and fails later, because '@'
    // is allowed neither in a host nor in a port.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));

    std::string_view host;
    std::string_view after_host;
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        // A position of 1 means "[]", an address with nothing between the brackets.
        if (close == std::string_view::npos || close == 1)
            return std::nullopt;
        host = authority.substr(0, close + 1);
        if (!std::ranges::all_of(host.substr(1, host.size() - 2), is_ipv6_char))
            return std::nullopt;
        after_host = authority.substr(close + 1);
    } else {
        auto colon = authority.find(':');
        host = authority.substr(0, colon);
        after_host = colon == std::string_view::npos ? std::string_view {} : authority.substr(colon);
        if (host.empty() || !std::ranges::all_of(host, is_host_char))
            return std::nullopt;
    }

    std::string origin = scheme + "://" + lower(host);
    if (after_host.empty())
        return origin;
    std::string_view port = after_host.substr(1);
    // Whatever follows the host must be a colon and one to five digits, so "localhost:" and
    // "[::1]x" are both refused.
    if (!after_host.starts_with(':') || port.empty() || port.size() > 5 ||
        !std::ranges::all_of(port, [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    return origin + ":" + std::string(port);
}

std::string content_security_policy(std::string_view test_origin)
{
    // The parsed origin goes into the policy, never the raw text, so a space or semicolon in the
    // argument cannot start a new source or directive.
    auto test = web_origin(test_origin);
    return "default-src 'self'; "
           "script-src 'self'; "
           "style-src 'self' 'unsafe-inline'; "
           // No remote image, font or medium: an address that a reply or a document names is
           // reached only by the host, after a click (tools/remote_image).
           "img-src 'self' data: blob:; "
           "font-src 'self' data:; "
           "media-src 'self' data: blob:; "
           "connect-src 'self' " +
           std::string(provider_api_origins) + (test ? " " + *test : std::string()) +
           "; "
           "frame-src 'self' blob: data:; "
           "worker-src 'self' blob:; "
           "object-src 'none'; "
           "base-uri 'none'; "
           "form-action 'none'";
}

}
