/*
 * Checks the forwarding to Ollama against a real HTTP server on the loopback interface. A
 * recording sink plays the page and keeps what it is given, while the server keeps the requests it
 * received, so both ends of a call can be compared. The cases cover a streamed answer, a failed
 * status, refused requests, a server that does not listen and a page that goes away.
 */
#include "tools/ollama_forward.h"

#include "net/tests/http_test_server.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace bw;

namespace {

// A loopback server standing in for Ollama in each test, killed with it.
class OllamaForwardTest : public ::testing::Test {
protected:
    // An empty port is treated as a server that did not start; a fatal failure here keeps the test
    // body from running.
    void SetUp() override { ASSERT_FALSE(m_server.port().empty()); }

    // The two extra slashes make each test that uses this address depend on their removal.
    std::string server() const { return m_server.base() + "//"; }
    std::vector<net_tests::RecordedRequest> requests() const { return m_server.requests(); }

    net_tests::HttpTestServer m_server;
};

// Plays the page. `keep_reading` and `gone` are the two ways to stop a transfer, by the answer of
// data() and by cancelled(); a test sets them before the call.
struct RecordingSink : ForwardSink {
    std::vector<std::string> calls; // "head 200 type", then each piece
    std::string body;
    bool keep_reading = true;
    bool gone = false;

    void head(int status, const std::string& content_type) override
    {
        calls.push_back("head " + std::to_string(status) + " " + content_type);
    }
    bool data(std::string_view bytes) override
    {
        // Pieces are marked here and joined in `body`, because where the network cuts the answer
        // is not fixed.
        calls.push_back("data");
        body += bytes;
        return keep_reading;
    }
    bool cancelled() override { return gone; }
};

}

TEST_F(OllamaForwardTest, StreamsTheAnswerAndSendsOnlyTheBodyAndItsType)
{
    RecordingSink sink;
    auto result = tools::forward_to_ollama(server(), { "POST", "/api/chat", R"({"model":"m"})" }, sink);
    ASSERT_TRUE(result) << result.error();
    // At least the head and one piece; the exact number of pieces may vary.
    ASSERT_GE(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls.front(), "head 200 application/x-ndjson");
    EXPECT_EQ(sink.body, "{\"message\": {\"content\": \"Hel\"}}\n{\"message\": {\"content\": \"lo\"}}\n"
                         "{\"message\": {\"content\": \"!\"}}\n");

    auto seen = requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/api/chat");
    EXPECT_EQ(seen[0].body, R"({"model":"m"})");
    EXPECT_EQ(seen[0].headers["content-type"], "application/json");
    // "expect" is listed because libcurl may add that header to a POST by itself.
    for (const char* header : { "cookie", "authorization", "expect", "origin" })
        EXPECT_FALSE(seen[0].headers.contains(header)) << header;
}

TEST_F(OllamaForwardTest, PassesAFailedStatusOnWithItsBody)
{
    RecordingSink sink;
    // A status of 400 is still an answer, so forwarding succeeds and the page sees the server's
    // own error.
    ASSERT_TRUE(tools::forward_to_ollama(server(), { "POST", "/api/refuse", "{}" }, sink));
    EXPECT_EQ(sink.calls.front(), "head 400 application/json");
    EXPECT_NE(sink.body.find("does not support tools"), std::string::npos);
}

TEST_F(OllamaForwardTest, RefusesOtherRequestsBeforeReachingAnything)
{
    // Each case breaks one rule. The last address names the running server, so the user name and
    // password in it are the sole reason for the refusal.
    struct Case {
        std::string server;
        ForwardedRequest request;
        std::string error;
    } cases[] = {
        { server(), { "POST", "/v1/chat/completions", "" }, "is not a path of the Ollama API" },
        { server(), { "GET", "/api/../secret", "" }, "is not a path of the Ollama API" },
        { server(), { "GET", "/api/tags?x=1", "" }, "is not a path of the Ollama API" },
        { server(), { "GET", "api/tags", "" }, "is not a path of the Ollama API" },
        { server(), { "DELETE", "/api/delete", "" }, "is not asked with DELETE" },
        { "file:///etc", { "GET", "/api/tags", "" }, "is not an http or https address" },
        { "http://user:pw@127.0.0.1:" + m_server.port(),
          { "GET", "/api/tags", "" },
          "is not an http or https address" },
    };
    for (const auto& c : cases) {
        RecordingSink sink;
        auto result = tools::forward_to_ollama(c.server, c.request, sink);
        ASSERT_FALSE(result) << c.request.path;
        EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
        EXPECT_TRUE(sink.calls.empty());
    }
    // The server runs during all the cases, so an empty list shows that the checks come before the
    // connection.
    EXPECT_TRUE(requests().empty());
}

TEST_F(OllamaForwardTest, FailsWithoutAHeadWhenNoServerListens)
{
    RecordingSink sink;
    auto result = tools::forward_to_ollama(net_tests::refused_base(), { "GET", "/api/tags", "" }, sink);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("did not answer"), std::string::npos) << result.error();
    // Without a head the caller can still report the failure in its own way.
    EXPECT_TRUE(sink.calls.empty());
}

TEST_F(OllamaForwardTest, StopsWhenThePageIsGone)
{
    // Runs once with a sink that refuses the first piece and once with one that reports itself as
    // cancelled.
    for (bool by_data : { true, false }) {
        RecordingSink sink;
        sink.keep_reading = !by_data;
        sink.gone = !by_data;
        auto start = std::chrono::steady_clock::now();
        // A page that left is no error, so the result is a success in both runs.
        ASSERT_TRUE(tools::forward_to_ollama(server(), { "POST", "/api/slow", "{}" }, sink));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << by_data;
    }
}
