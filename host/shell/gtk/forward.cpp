/*
 * Runs a forwarder on a worker thread and streams its reply to the page through a socket pair.
 * forward_request reads the body first, then wraps one end of the pair as the stream WebKit reads
 * and gives the other to the sink the forwarder writes to. The worker posts its WebKit calls to
 * the main thread and itself only writes to, polls and closes its socket end. The page gets the
 * stream only once the forwarder has called head().
 */
#include "shell/gtk/forward.h"

#include "shell/gtk/main_thread.h"

#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace bw::shell::gtk {

namespace {

// 33,554,432 bytes; a body of exactly this size still passes, one byte more does not.
constexpr gsize max_body = 32u << 20;

// The request and the page's end of the socket pair; released on the main thread.
struct Answer {
    WebKitURISchemeRequest* request = nullptr;
    GInputStream* stream = nullptr;
    Answer() = default;
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    ~Answer()
    {
        g_clear_object(&stream);
        g_clear_object(&request);
    }
};

void fail(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& message)
{
    GError* error = g_error_new_literal(G_IO_ERROR, code, message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

class SocketSink : public ForwardSink {
public:
    SocketSink(std::shared_ptr<Answer> answer, int fd)
        : m_answer(std::move(answer))
        , m_fd(fd)
    {
    }
    ~SocketSink() override { ::close(m_fd); }

    bool answered() const { return m_answered; }

    void head(int status, const std::string& content_type) override
    {
        // Set here rather than in the posted job, so the worker can read it right after the
        // forwarder returns, without a lock.
        m_answered = true;
        run_on_main([answer = m_answer, status, content_type] {
            // A length of -1 means unknown: the body ends when the sink closes its socket.
            WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(answer->stream, -1);
            webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
            webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
            SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
            soup_message_headers_append(headers, "Content-Type", content_type.c_str());
            soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
            soup_message_headers_append(headers, "Cache-Control", "no-store");
            webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
            webkit_uri_scheme_request_finish_with_response(answer->request, response);
            g_object_unref(response);
        });
    }

    bool data(std::string_view bytes) override
    {
        while (!bytes.empty()) {
            // Without MSG_NOSIGNAL, writing after the page closed its end would raise SIGPIPE,
            // which by default ends the process. A send may take only part: of 10 bytes it takes
            // 4, and the loop goes on with 6.
            ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    bool cancelled() override
    {
        // The zero timeout makes this a glance that never waits; a socket that is merely writable
        // does not count as cancelled.
        pollfd item { m_fd, POLLOUT, 0 };
        return ::poll(&item, 1, 0) > 0 && (item.revents & (POLLHUP | POLLERR)) != 0;
    }

private:
    std::shared_ptr<Answer> m_answer;
    int m_fd;
    bool m_answered = false;
};

std::string read_body(WebKitURISchemeRequest* request, bool& too_large)
{
    std::string body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream)
        return body;
    char buffer[16384];
    for (;;) {
        gssize count = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
        if (count <= 0)
            break;
        // Checked before appending, so `body` never grows past the limit. What was read so far is
        // still returned, so the caller must test the flag first.
        if (body.size() + static_cast<gsize>(count) > max_body) {
            too_large = true;
            break;
        }
        body.append(buffer, static_cast<std::size_t>(count));
    }
    g_object_unref(stream);
    return body;
}

}

void forward_request(WebKitURISchemeRequest* request, std::string path, const Forwarder& forwarder)
{
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    ForwardedRequest forwarded { method ? method : "GET", std::move(path), {} };
    bool too_large = false;
    forwarded.body = read_body(request, too_large);
    if (too_large) {
        fail(request, G_IO_ERROR_MESSAGE_TOO_LARGE, "the request is larger than 32 MiB");
        return;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        fail(request, G_IO_ERROR_FAILED, "cannot forward the request: no socket");
        return;
    }
    auto answer = std::make_shared<Answer>();
    answer->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
    // TRUE hands pair[0] to the stream, which closes it; only pair[1] is left to close by hand.
    answer->stream = g_unix_input_stream_new(pair[0], TRUE);
    // If the thread cannot start, no sink owns pair[1] yet, so the handler closes it.
    try {
        std::thread([answer, forwarded = std::move(forwarded), forwarder, fd = pair[1]]() mutable {
            std::optional<std::string> error;
            {
                SocketSink sink(answer, fd);
                auto result = forwarder(forwarded, sink);
                // Once head() was called, a later failure is not reported here, because the
                // request is already being answered; the page just sees the stream end. Without a
                // head, the page gets the forwarder's error, or the fixed text if it reported
                // success.
                if (!sink.answered())
                    error = result ? std::string("the server gave no answer") : result.error();
            } // closes the socket: the page's stream ends here
            // The last reference goes on the main thread, where the request is finished if nothing was.
            run_on_main([answer = std::move(answer), error] {
                if (error)
                    fail(answer->request, G_IO_ERROR_FAILED, *error);
            });
        }).detach();
    } catch (const std::system_error& e) {
        ::close(pair[1]);
        fail(request, G_IO_ERROR_FAILED, std::string("cannot forward the request: ") + e.what());
    }
}

}
