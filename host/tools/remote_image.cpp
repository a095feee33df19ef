/*
 * Fetches an image from a web address under limits on size, time and redirects, and tells its type
 * from its bytes. Each address, the first or one named by a redirect, is parsed and checked by
 * allowed_address, and the same parsed handle is then given to get_once, so what was checked is
 * what is requested. The loop in fetch_remote_image owns that handle, shares one deadline among
 * the hops, and judges status and type after each answer. The command at the end turns the result
 * into JSON.
 */
#include "tools/remote_image.h"

#include "net/http_request.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

namespace bw::tools {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
// libcurl allocates the text that curl_url_get returns, so it has to go back through curl_free and
// not through delete.
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// std::tolower is undefined for negative values other than EOF, so bytes above 127 have to pass as
// unsigned char.
std::string lower(std::string_view text)
{
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// An absent part and a failed call both give nullopt.
std::optional<std::string> url_part(CURLU* url, CURLUPart part)
{
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || !raw)
        return std::nullopt;
    // Takes ownership before the copy, so the text is freed even when building the string throws.
    std::unique_ptr<char, CurlTextDeleter> owned(raw);
    return std::string(raw);
}

// The address parsed, when it is one this fetch may reach: http or https, and no user name,
// password or login options (a text must not make the host authenticate anywhere).
std::expected<UrlHandle, std::string> allowed_address(std::string_view address)
{
    // c_str() below ends at the first NUL, so libcurl would check and fetch a shorter address than
    // the one given.
    if (address.find('\0') != std::string_view::npos)
        return std::unexpected(std::string("the image address holds a NUL character"));
    UrlHandle url(curl_url());
    if (!url)
        return std::unexpected(std::string("cannot create an HTTP request"));
    std::string text(address);
    // The flag lets libcurl parse schemes it has no support for, so they get the clearer scheme
    // message below.
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::unexpected("\"" + text + "\" is not a web address");
    std::string scheme = lower(url_part(url.get(), CURLUPART_SCHEME).value_or(""));
    if (scheme != "http" && scheme != "https")
        return std::unexpected("only http and https images are loaded, not \"" + text + "\"");
    if (url_part(url.get(), CURLUPART_USER) || url_part(url.get(), CURLUPART_PASSWORD) ||
        url_part(url.get(), CURLUPART_OPTIONS))
        return std::unexpected(std::string("an image address with a user name or password is not loaded"));
    return url;
}

// The type of an image recognised by its first bytes: the formats the web view shows.
std::optional<std::string> sniffed_image_type(std::string_view bytes)
{
    // The size test has to come first: substr throws when the offset lies past the end of a short
    // body.
    auto at = [&](std::size_t offset, std::string_view magic) {
        return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
    };
    if (at(0, "\x89PNG\r\n\x1a\n"))
        return "image/png";
    if (at(0, "\xff\xd8\xff"))
        return "image/jpeg";
    if (at(0, "GIF87a") || at(0, "GIF89a"))
        return "image/gif";
    // RIFF is a container that other formats use too, so the name at offset 8 decides; bytes 4 to
    // 7 hold a length and are skipped.
    if (at(0, "RIFF") && at(8, "WEBP"))
        return "image/webp";
    // Two letters could also begin plain text, so a least length is asked for as well.
    if (at(0, "BM") && bytes.size() >= 26)
        return "image/bmp";
    // The explicit length is needed because the mark begins with NUL and would otherwise be read
    // as an empty text, which matches everything.
    if (at(0, std::string_view("\0\0\1\0", 4)))
        return "image/x-icon";
    // The first four bytes are the length of the box, which varies, so the match starts after
    // them.
    if (at(4, "ftypavif") || at(4, "ftypavis"))
        return "image/avif";
    return std::nullopt;
}

// An SVG document (it has no magic number): declared as such, and XML whose root is <svg>.
bool is_svg(std::string_view declared_type, std::string_view bytes)
{
    // Parameters are cut off: "image/svg+xml; charset=utf-8" gives "image/svg+xml". Without a ';'
    // find returns npos and substr keeps the whole text.
    std::string type = lower(declared_type.substr(0, declared_type.find(';')));
    type.erase(std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c); }), type.end());
    if (type != "image/svg+xml")
        return false;
    // A UTF-8 byte order mark is not in the white space skipped below and would fail the test for
    // '<'.
    if (bytes.starts_with("\xef\xbb\xbf"))
        bytes.remove_prefix(3);
    // An XML declaration, comments or a doctype may precede the root, so "<svg" is searched for in
    // the first 4096 bytes and not expected at the start.
    auto start = bytes.find_first_not_of(" \t\r\n");
    return start != std::string_view::npos && bytes[start] == '<' &&
           bytes.substr(0, 4096).find("<svg") != std::string_view::npos;
}

// Takes the largest unit that divides the size without a rest, so the text is exact: 10485760
// gives "10 MiB", 1536 gives "1536 bytes".
std::string describe_size(std::size_t bytes)
{
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// Whole seconds are shown as such: 30000 ms gives "30 s", 1500 ms gives "1500 ms".
std::string describe_time(std::chrono::milliseconds time)
{
    if (time.count() % 1000 == 0)
        return std::to_string(time.count() / 1000) + " s";
    return std::to_string(time.count()) + " ms";
}

struct Hop {
    long status = 0;
    std::string content_type;
    std::optional<std::string> location; // the absolute address a redirect names
    std::string body;
};

// Makes one request and leaves the status to the caller: a 404 or a redirect is a Hop, not an
// error. `remaining` bounds the transfer, while limits.time_limit only words the message.
std::expected<Hop, std::string> get_once(CURLU* url, const RemoteImageLimits& limits,
                                         std::chrono::milliseconds remaining)
{
    Hop hop;
    bool too_large = false;
    // Also ends a body without (or with a false) Content-Length at the limit.
    auto collect = [&](std::string_view piece) {
        // A body of exactly max_bytes passes; the piece that would exceed it is dropped whole and
        // ends the transfer.
        if (hop.body.size() + piece.size() > limits.max_bytes) {
            too_large = true;
            return false;
        }
        hop.body.append(piece);
        return true;
    };
    // Earlier hops may have used up the time, leaving zero or less. libcurl takes a timeout of 0
    // as no limit, so at least 1 ms is passed.
    auto outcome = net::http_request({
        .parsed_url = url,
        .headers = { "Accept: image/*" },
        .user_agent = "Brindlewick",
        // Redirects are followed one hop at a time below, each address checked before it is reached.
        .follow_redirects = false,
        .no_authentication = true,
        .time_limit = std::chrono::milliseconds(std::max<long long>(1, remaining.count())),
        .max_announced_size = limits.max_bytes,
        .on_body = collect,
    });
    if (!outcome)
        return std::unexpected(outcome.error());
    // Tested first, because a stop by `collect` would otherwise be reported as a general transfer
    // error. The libcurl code covers a size announced in advance.
    if (too_large || outcome->code == CURLE_FILESIZE_EXCEEDED)
        return std::unexpected("the image is larger than " + describe_size(limits.max_bytes));
    if (outcome->code == CURLE_OPERATION_TIMEDOUT)
        return std::unexpected("the image did not arrive within " + describe_time(limits.time_limit));
    if (outcome->code != CURLE_OK)
        return std::unexpected(outcome->error);
    hop.status = outcome->status;
    hop.content_type = std::move(outcome->content_type);
    hop.location = std::move(outcome->redirect_url);
    return hop;
}

}

std::expected<RemoteImage, std::string> fetch_remote_image(std::string_view address, const RemoteImageLimits& limits)
{
    auto url = allowed_address(address);
    if (!url)
        return std::unexpected(url.error());
    using Clock = std::chrono::steady_clock;
    // One deadline for all hops: when the first takes 12 s of 30 s, the second has 18 s left.
    auto deadline = Clock::now() + limits.time_limit;
    for (int redirects = 0;; ++redirects) {
        auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        auto hop = get_once(url->get(), limits, remaining);
        if (!hop)
            return std::unexpected(hop.error());
        // A 3xx status without a location falls through to the status error below.
        if (hop->status >= 300 && hop->status < 400 && hop->location) {
            // `redirects` counts those already followed: with a limit of 5, the sixth redirect
            // fails, after six requests.
            if (redirects == limits.max_redirects)
                return std::unexpected("the image address redirects more than " + std::to_string(limits.max_redirects) +
                                       " times");
            auto next = allowed_address(*hop->location);
            if (!next)
                return std::unexpected("the image address redirects elsewhere: " + next.error());
            // Frees the handle of the finished hop; get_once has returned and no longer uses it.
            url = std::move(next);
            continue;
        }
        if (hop->status < 200 || hop->status >= 300)
            return std::unexpected("the server answered with status " + std::to_string(hop->status));
        // The bytes outrank the declared type: a PNG sent as text/plain is accepted, an HTML page
        // sent as image/png is not.
        std::optional<std::string> type = sniffed_image_type(hop->body);
        if (!type && is_svg(hop->content_type, hop->body))
            type = "image/svg+xml";
        if (!type)
            return std::unexpected("the address did not answer with an image (" +
                                   (hop->content_type.empty() ? std::string("no content type") : hop->content_type) +
                                   ")");
        return RemoteImage { .bytes = std::vector<std::uint8_t>(hop->body.begin(), hop->body.end()),
                             .mime_type = std::move(*type) };
    }
}

void register_remote_image_command(CommandTable& table)
{
    // The network may take its time: never on the main thread.
    table.add<std::string>(
        "fetch_remote_image", Runs::Async, { "url" },
        [](std::string url) -> std::expected<nlohmann::json, std::string> {
            auto image = fetch_remote_image(url);
            if (!image)
                return std::unexpected(std::move(image.error()));
            return nlohmann::json { { "bytes", std::move(image->bytes) }, { "mimeType", std::move(image->mime_type) } };
        });
}

}
