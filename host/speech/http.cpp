#include "speech/http.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace bw::speech {

namespace {

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::unique_ptr<CURL, CurlDeleter> new_handle()
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return std::unique_ptr<CURL, CurlDeleter>(curl_easy_init());
}

// Like the command-line tool, no overall time limit (models take long to download); a transfer that
// has stalled for two minutes is given up, so a dead connection cannot hold a stop for ever.
void set_common_options(CURL* curl, char* error_buffer)
{
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    // Settings name web addresses; nothing else (file:, ftp:, ...) is reached, not even by a redirect.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 120L);
}

std::string describe(CURLcode code, const char* error_buffer)
{
    return error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
}

size_t append_to_string(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

size_t write_to_file(char* data, size_t size, size_t count, void* target)
{
    return std::fwrite(data, size, count, static_cast<std::FILE*>(target)) * size;
}

// libcurl calls this at least once a second, also while no data arrives; non-zero ends the transfer.
int stop_when_cancelled(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(cancelled)->load() ? 1 : 0;
}

}

std::expected<HttpReply, std::string> http_post(const std::string& url, const std::vector<std::string>& headers,
                                                const std::string& body)
{
    auto curl = new_handle();
    if (!curl)
        return std::unexpected(std::string("cannot create an HTTP request"));
    char error_buffer[CURL_ERROR_SIZE] = {};
    set_common_options(curl.get(), error_buffer);
    std::unique_ptr<curl_slist, HeaderListDeleter> header_list;
    for (const auto& header : headers)
        header_list.reset(curl_slist_append(header_list.release(), header.c_str()));
    HttpReply reply;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &append_to_string);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply.body);
    CURLcode code = curl_easy_perform(curl.get());
    if (code != CURLE_OK)
        reply.transfer_error = describe(code, error_buffer);
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

std::expected<void, std::string> http_download(const std::string& url, std::FILE* file,
                                               const std::atomic<bool>& cancelled)
{
    auto curl = new_handle();
    if (!curl)
        return std::unexpected(std::string("cannot create an HTTP request"));
    char error_buffer[CURL_ERROR_SIZE] = {};
    set_common_options(curl.get(), error_buffer);
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &write_to_file);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, file);
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, &stop_when_cancelled);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&cancelled));
    CURLcode code = curl_easy_perform(curl.get());
    if (code == CURLE_ABORTED_BY_CALLBACK)
        return std::unexpected(std::string("cancelled"));
    if (code != CURLE_OK)
        return std::unexpected(describe(code, error_buffer));
    return {};
}

}
