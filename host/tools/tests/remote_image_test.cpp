/*
 * Runs image fetches against a real HTTP server on the loopback interface. The tests check a fetch
 * from two sides: the bytes, type or error text that comes back, and the requests the server
 * recorded. The second view shows what must not happen, such as a request for a refused address or
 * a cookie sent on. A fresh fixture for each test keeps its recorded requests apart, so they can
 * be counted exactly. The last test goes through the command table instead of calling the function
 * directly.
 */
#include "tools/remote_image.h"

#include "net/tests/http_test_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

using namespace bw;
using nlohmann::json;

namespace {

// A loopback server for each test, killed with it.
class RemoteImageTest : public ::testing::Test {
protected:
    std::string url(std::string_view path) const { return m_server.url(path); }
    std::string logo() const { return m_server.logo(); }
    std::vector<net_tests::RecordedRequest> requests() const { return m_server.requests(); }

    // Test addresses are built from this port; a failed ASSERT in SetUp makes GoogleTest skip the
    // test body.
    void SetUp() override { ASSERT_FALSE(m_server.port().empty()); }

    net_tests::HttpTestServer m_server;
};

// Turns either outcome into text. A success becomes a phrase naming the type, so a test that
// expects an error fails with a readable message, and error() is never called on a result that
// holds an image.
std::string error_of(const std::expected<tools::RemoteImage, std::string>& result)
{
    return result ? std::string("(an image of type ") + result->mime_type + ")" : result.error();
}

}

// Checks the address rules by substring. Several refused addresses point at the running server, so
// if one were requested after all, the request count at the end would show it.
TEST_F(RemoteImageTest, RefusesAddressesOtherThanPlainHttpBeforeAnyRequest)
{
    struct Case {
        // A std::string, so that an embedded NUL survives: the last case passes length 11, which
        // is nine characters of path, the NUL and the x after it.
        std::string address;
        std::string error;
    } cases[] = {
        { "file:///etc/passwd", "only http and https images are loaded" },
        { "ftp://127.0.0.1:" + m_server.port() + "/logo.png", "only http and https images are loaded" },
        { "FILE:///etc/passwd", "only http and https images are loaded" },
        { "javascript:alert(1)", "is not a web address" },
        { "//127.0.0.1:" + m_server.port() + "/logo.png", "is not a web address" },
        { "/logo.png", "is not a web address" },
        { "", "is not a web address" },
        { "http://ann:pw@127.0.0.1:" + m_server.port() + "/logo.png", "with a user name or password is not loaded" },
        { "http://ann@127.0.0.1:" + m_server.port() + "/logo.png", "with a user name or password is not loaded" },
        { "http://127.0.0.1:" + m_server.port() + std::string("/logo.png\0x", 11), "NUL" },
    };
    for (const auto& c : cases) {
        auto result = tools::fetch_remote_image(c.address);
        EXPECT_NE(error_of(result).find(c.error), std::string::npos) << c.address << ": " << error_of(result);
    }
    EXPECT_EQ(requests().size(), 0u);
}

TEST_F(RemoteImageTest, AnswersTheBytesAndTypeOfAnImage)
{
    auto png = tools::fetch_remote_image(url("/logo.png?data=x"));
    ASSERT_TRUE(png) << png.error();
    EXPECT_EQ(png->mime_type, "image/png");
    EXPECT_EQ(std::string(png->bytes.begin(), png->bytes.end()), logo());

    // A PNG served with a generic type is still known by its bytes; an SVG by its type and root.
    auto untyped = tools::fetch_remote_image(url("/logo-untyped"));
    ASSERT_TRUE(untyped) << untyped.error();
    EXPECT_EQ(untyped->mime_type, "image/png");
    auto svg = tools::fetch_remote_image(url("/drawing.svg"));
    ASSERT_TRUE(svg) << svg.error();
    EXPECT_EQ(svg->mime_type, "image/svg+xml");

    auto sent = requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].path, "/logo.png?data=x");
    EXPECT_EQ(sent[0].headers["accept"], "image/*");
}

// Compares whole messages. The second case is refused although its message names image/png, so a
// declared image type alone is not enough.
TEST_F(RemoteImageTest, RefusesWhatIsNotAnImage)
{
    struct Case {
        std::string path;
        std::string error;
    } cases[] = {
        { "/page.html", "the address did not answer with an image (text/html)" },
        { "/html-as-png", "the address did not answer with an image (image/png)" },
        { "/missing.png", "the server answered with status 404" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of(tools::fetch_remote_image(url(c.path))), c.error) << c.path;
}

TEST_F(RemoteImageTest, FollowsRedirectsOnlyToHttpWithoutCredentialsOrCookies)
{
    // A cookie set on the way is not sent back.
    auto via_cookie = tools::fetch_remote_image(url("/cookie"));
    ASSERT_TRUE(via_cookie) << via_cookie.error();
    EXPECT_EQ(std::string(via_cookie->bytes.begin(), via_cookie->bytes.end()), logo());

    struct Case {
        std::string path;
        std::string error;
    } cases[] = {
        { "/to-file", "the image address redirects elsewhere: only http and https images are loaded, not "
                      "\"file:///etc/passwd\"" },
        { "/to-ftp", "the image address redirects elsewhere: only http and https images are loaded" },
        { "/to-userinfo", "the image address redirects elsewhere: an image address with a user name or password "
                          "is not loaded" },
        { "/loop", "the image address redirects more than 5 times" },
    };
    // Only the start of the message is compared, cut to the length of the expected text, so a case
    // may leave out what follows.
    for (const auto& c : cases)
        EXPECT_EQ(error_of(tools::fetch_remote_image(url(c.path))).substr(0, c.error.size()), c.error) << c.path;

    for (const auto& request : requests()) {
        EXPECT_FALSE(request.headers.contains("cookie")) << request.path << " " << request.headers.dump();
        EXPECT_FALSE(request.headers.contains("authorization")) << request.path << " " << request.headers.dump();
    }
    // Order and count both matter. The targets of the three refused redirects never show up, and
    // /loop appears six times: the first request plus the five redirects allowed.
    EXPECT_EQ(m_server.paths(),
              (std::vector<std::string> { "/cookie", "/logo.png", "/to-file", "/to-ftp", "/to-userinfo", "/loop",
                                          "/loop", "/loop", "/loop", "/loop", "/loop" }));
}

// The limit is inclusive: 100000 bytes load and 100001 do not, with the same message whether or
// not the server states the length up front.
TEST_F(RemoteImageTest, EndsBodiesLargerThanTheLimitWhetherAnnouncedOrNot)
{
    const tools::RemoteImageLimits limits { .max_bytes = 100'000 };
    struct Case {
        std::string query;
        bool loads;
    } cases[] = {
        { "size=100000&length=honest", true },  { "size=100000&length=none", true },
        { "size=100001&length=honest", false }, { "size=3000000&length=honest", false },
        { "size=100001&length=none", false },   { "size=3000000&length=none", false },
    };
    for (const auto& c : cases) {
        auto result = tools::fetch_remote_image(url("/big?" + c.query), limits);
        if (c.loads) {
            ASSERT_TRUE(result) << c.query << ": " << result.error();
            EXPECT_EQ(result->bytes.size(), 100'000u);
        } else {
            EXPECT_EQ(error_of(result), "the image is larger than 100000 bytes") << c.query;
        }
    }
    // A default-constructed limit is 10 * 1048576 = 10485760 bytes.
    EXPECT_EQ(tools::RemoteImageLimits {}.max_bytes, 10u << 20);
}

TEST_F(RemoteImageTest, GivesUpAtTheTimeLimit)
{
    auto start = std::chrono::steady_clock::now();
    auto result = tools::fetch_remote_image(url("/stall"), { .time_limit = std::chrono::milliseconds(400) });
    EXPECT_EQ(error_of(result), "the image did not arrive within 400 ms");
    // The bound lies far above the 400 ms limit, so a busy machine does not fail the test while a
    // fetch that hangs on much longer does.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(RemoteImageTest, TheCommandRunsOnTheWorkerPoolAndAnswersBytesAndType)
{
    CommandTable table;
    tools::register_remote_image_command(table);
    auto prepared = table.prepare("fetch_remote_image", { { "url", url("/logo.png") } });
    ASSERT_TRUE(prepared) << prepared.error();
    EXPECT_EQ(prepared->runs, Runs::Async);
    auto reply = prepared->run();
    ASSERT_TRUE(reply) << reply.error();
    std::string expected = logo();
    // A vector of std::uint8_t becomes a JSON array of numbers, so the reply carries the bytes as
    // numbers and not as text.
    EXPECT_EQ(*reply, (json { { "bytes", std::vector<std::uint8_t>(expected.begin(), expected.end()) },
                              { "mimeType", "image/png" } }));
    // A refusal comes back as an error holding the exact text, with the refused address quoted at
    // its end.
    EXPECT_EQ(table.call("fetch_remote_image", { { "url", "file:///etc/passwd" } }),
              CommandResult(std::unexpected(std::string("only http and https images are loaded, not "
                                                        "\"file:///etc/passwd\""))));
}
