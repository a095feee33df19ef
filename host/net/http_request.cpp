/*
 * Carries out one blocking HTTP transfer on a libcurl handle made for that call, and hands back
 * its result. The options are first turned into handle settings, then curl_easy_perform runs the
 * callbacks on the calling thread. The callbacks reach the caller's functions through a Transfer
 * on http_request's stack. Both the header and the body callback report the head through
 * send_head, which lets it through once. A transfer that fails still returns an HttpOutcome with
 * its code and text; the error side is used only when no handle can be made.
 */
#include "net/http_request.h"

#include <memory>
#include <mutex>

namespace bw::net {

namespace {

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What the callbacks share during one transfer. It refers to the caller's options and is itself
// referred to by the handle, so it must stay in place until curl_easy_perform has returned.
struct Transfer {
    CURL* curl;
    const HttpRequestOptions& options;
    bool head_sent = false;
    bool redirect_followed = false; // the answer whose headers are coming is a redirect libcurl follows

    // Does nothing on a second call or when nobody asked for the head, so on_body can call it
    // before each piece without checking.
    void send_head()
    {
        if (head_sent || !options.on_head)
            return;
        head_sent = true;
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // libcurl leaves this null when the answer names no content type; the caller then gets "".
        char* type = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        options.on_head(status, type ? type : "");
    }
};

// libcurl passes one header line per call, for each answer on the way, so the lines of redirects
// and interim answers come through here too. The line is not NUL-terminated.
size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    // A status line starts a new answer and clears the flag. For a followed 302 and then a 200,
    // the flag is set at the 302's Location, holds back its empty line, and is cleared before the
    // 200's headers.
    if (line.starts_with("HTTP/"))
        transfer->redirect_followed = false;
    else if (transfer->options.follow_redirects && status >= 300 && status < 400 && line.size() > 9 &&
             curl_strnequal(line.data(), "Location:", 9))
        transfer->redirect_followed = true;
    // The empty line ends the headers of an answer; an interim 1xx answer and a redirect that is
    // followed are not the head.
    if ((line == "\r\n" || line == "\n") && status >= 200 && !transfer->redirect_followed)
        transfer->send_head();
    // Any other count would make libcurl fail the transfer.
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    // The head must come before the first piece, even if no empty header line has reported it yet.
    transfer->send_head();
    if (!transfer->options.on_body(std::string_view(data, size * count)))
        return CURL_WRITEFUNC_ERROR;
    return size * count;
}

// libcurl calls this at least once a second, also while no data arrives; non-zero ends the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // Called without a check for an empty function, because http_request installs this callback
    // only when cancelled is set.
    return static_cast<const Transfer*>(user)->options.cancelled() ? 1 : 0;
}

// Claims to have taken every byte, so the transfer goes on to its normal end.
size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

}

std::expected<HttpOutcome, std::string> http_request(const HttpRequestOptions& options)
{
    static std::once_flag initialised;
    // libcurl's global setup has to be finished before the first handle is made; when several
    // threads make the first request together, the others wait here.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle)
        return std::unexpected(std::string("cannot create an HTTP request"));
    CURL* curl = handle.get();
    // Starts out empty, so an empty first byte after a failure means libcurl wrote no detail and
    // the general text for the code is used.
    char error_buffer[CURL_ERROR_SIZE] = {};
    Transfer transfer { curl, options };
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    // A parsed address wins over the text when both are given.
    if (options.parsed_url)
        curl_easy_setopt(curl, CURLOPT_CURLU, options.parsed_url);
    else
        curl_easy_setopt(curl, CURLOPT_URL, options.url.c_str());
    // Settings and documents name web addresses; nothing else (file:, ftp:, ...) is reached, not even
    // by a redirect.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
    // No ~/.netrc, and no cookie engine (none is ever switched on here).
    curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    if (options.no_authentication)
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_NONE));
    // Requests run on worker threads: libcurl must not use signals for its time limits.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (options.connect_timeout.count() > 0)
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    if (options.time_limit.count() > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.time_limit.count()));
    // With a limit of 30, thirty seconds in a row below one byte a second end the transfer as
    // timed out.
    if (options.stall_limit.count() > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_limit.count()));
    }
    if (options.max_announced_size > 0)
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_announced_size));
    if (options.fail_on_error_status)
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    if (!options.user_agent.empty())
        curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());

    // libcurl does not copy the list, so it is owned here until the transfer is over.
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    for (const auto& header : options.headers)
        headers.reset(curl_slist_append(headers.release(), header.c_str()));
    if (headers)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    if (options.post_body) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // The body is a view that may hold NUL bytes and need not end in one; without a size
        // libcurl would measure it with strlen.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.post_body->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, options.post_body->data());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    if (options.on_head) {
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    }
    if (options.on_body) {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    } else {
        // libcurl's default would print the body on standard output.
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
    }
    if (options.cancelled) {
        // Progress reports are off by default, and the callback below would not be called.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    }

    HttpOutcome outcome;
    outcome.code = curl_easy_perform(curl);
    if (outcome.code != CURLE_OK)
        outcome.error = error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(outcome.code));
    // Read after a failure as well: with fail_on_error_status, a 404 gives both an error code and
    // status 404.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.status);
    // The strings belong to the handle, so they are copied before it is cleaned up on return.
    char* text = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &text) == CURLE_OK && text)
        outcome.content_type = text;
    text = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &text) == CURLE_OK && text)
        outcome.redirect_url = text;
    return outcome;
}

}
