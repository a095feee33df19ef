/*
 * Tests http_request against a real server on the loopback address, from two sides: what the
 * caller gets back, and which requests the server recorded. The fixture starts a new server for
 * each test, so a recorded list of paths holds that test's requests alone. Failed transfers are
 * expected as outcomes with a code, which is why the tests assert that there is an outcome before
 * they look at it.
 */
#include "net/http_request.h"

#include "net/tests/http_test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace bw;
namespace fs = std::filesystem;

namespace {

class HttpRequest : public ::testing::Test {
protected:
    // The server's constructor can only record a failure, not return one. An empty port means it
    // did not start, and the assertion keeps the test body from running.
    void SetUp() override { ASSERT_FALSE(m_server.port().empty()); }

    net_tests::HttpTestServer m_server;
};

}

TEST_F(HttpRequest, SendsNoStoredCredentialsAndNoCookies)
{
    // A ~/.netrc with a password for the server, and a cookie set on the way through a redirect.
    char home[] = "/tmp/bw-netrc-home-XXXXXX";
    // mkdtemp writes the final name over the X's, so the path is a writable array.
    ASSERT_NE(::mkdtemp(home), nullptr);
    std::ofstream(fs::path(home) / ".netrc") << "machine 127.0.0.1 login ann password secret\n";
    fs::permissions(fs::path(home) / ".netrc", fs::perms::owner_read | fs::perms::owner_write);
    // HOME is where libcurl looks for .netrc. It belongs to the whole process, so the old value is
    // kept to be put back.
    std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home, 1);
    for (bool follow : { true, false }) {
        auto outcome = net::http_request({ .url = m_server.url("/cookie"), .follow_redirects = follow });
        ASSERT_TRUE(outcome) << outcome.error();
        // Followed, the answer is the image's 200 and no redirect is left to report; not followed,
        // it is the 302 itself with its target.
        EXPECT_EQ(outcome->status, follow ? 200 : 302);
        EXPECT_EQ(outcome->redirect_url.has_value(), !follow);
    }
    ::setenv("HOME", old_home.c_str(), 1);
    fs::remove_all(home);

    // The first round makes two requests and the second only one. The request for /logo.png is the
    // one that would carry the cookie back.
    EXPECT_EQ(m_server.paths(), (std::vector<std::string> { "/cookie", "/logo.png", "/cookie" }));
    for (const auto& request : m_server.requests()) {
        EXPECT_FALSE(request.headers.contains("authorization")) << request.path;
        EXPECT_FALSE(request.headers.contains("cookie")) << request.path;
    }
}

TEST_F(HttpRequest, AFollowedRedirectReachesOnlyHttpAndHttps)
{
    for (const char* path : { "/to-file", "/to-ftp" }) {
        auto outcome = net::http_request({ .url = m_server.url(path), .follow_redirects = true });
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_EQ(outcome->code, CURLE_UNSUPPORTED_PROTOCOL) << path << ": " << outcome->error;
    }
    // Only the two first requests arrived; the refused targets caused no further one.
    EXPECT_EQ(m_server.paths(), (std::vector<std::string> { "/to-file", "/to-ftp" }));
}

TEST_F(HttpRequest, TheHeadComesOnceBeforeTheBodyWithTheFinalStatusAndType)
{
    // Each case names the exact callbacks expected, in order. A 302 that is not followed has no
    // body entry, since no body piece arrives.
    struct Case {
        std::string path;
        bool follow;
        std::string calls;
    } cases[] = {
        { "/logo.png", false, "head 200 image/png, body" },
        { "/cookie", true, "head 200 image/png, body" }, // the redirect's own head is not the answer's
        { "/cookie", false, "head 302 text/plain" },
        { "/missing", false, "head 404 text/html, body" },
    };
    for (const auto& c : cases) {
        std::string calls;
        auto outcome = net::http_request({
            .url = m_server.url(c.path),
            .follow_redirects = c.follow,
            .on_body =
                [&](std::string_view) {
                    // The body may come in several pieces; they are noted as one entry, so the
                    // text does not depend on how the data was split.
                    if (!calls.ends_with("body"))
                        calls += ", body";
                    return true;
                },
            .on_head =
                [&](long status, std::string_view type) {
                    // Each call adds an entry, so a repeated or late head would change the text
                    // and fail the comparison.
                    calls += (calls.empty() ? "" : ", ") + ("head " + std::to_string(status) + " " + std::string(type));
                },
        });
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_EQ(calls, c.calls) << c.path << (c.follow ? " (followed)" : "");
    }
}

TEST_F(HttpRequest, CancellingEndsATransferThatStalls)
{
    auto start = std::chrono::steady_clock::now();
    auto outcome = net::http_request({
        .url = m_server.url("/slow/model.bin"),
        .on_body = [](std::string_view) { return true; },
        .cancelled = [&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300); },
    });
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->code, CURLE_ABORTED_BY_CALLBACK);
    // The callback turns true after 300 ms and is asked at least once a second, so the end is due
    // after about 1.3 s; five seconds leave room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}
