#include "tools/ollama_forward.h"

#include "core/page_policy.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace bw::tools {

namespace {

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool allowed_path(std::string_view path)
{
    if (!path.starts_with("/api/") || path.find("..") != std::string_view::npos)
        return false;
    return std::ranges::all_of(
        path, [](unsigned char c) { return std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-'; });
}

struct Transfer {
    CURL* curl;
    ForwardSink& sink;
    bool head_sent = false;
    bool page_gone = false;

    void send_head()
    {
        if (head_sent)
            return;
        head_sent = true;
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        char* type = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        sink.head(static_cast<int>(status), type ? type : "application/octet-stream");
    }
};

size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    // The empty line ends the headers of a response; an interim 1xx answer is not the head.
    if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200)
            transfer->send_head();
    }
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    transfer->send_head();
    if (!transfer->sink.data(std::string_view(data, size * count))) {
        transfer->page_gone = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->sink.cancelled()) {
        transfer->page_gone = true;
        return 1;
    }
    return 0;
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

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return std::unexpected(std::string("cannot create an HTTP request"));
    std::string url = base + request.path;
    Transfer transfer { curl.get(), sink };
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    // A model may think for minutes before its first word: no limit on the whole answer.
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    if (request.method == "POST") {
        headers.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
        headers.reset(curl_slist_append(headers.release(), "Expect:"));
        curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, request.body.data());
    }
    CURLcode result = curl_easy_perform(curl.get());
    if (transfer.page_gone)
        return {};
    if (result != CURLE_OK && !transfer.head_sent)
        return std::unexpected("the Ollama server at " + base + " did not answer: " + curl_easy_strerror(result));
    // A server that ended the answer early leaves the page a shorter body.
    transfer.send_head();
    return {};
}

}
