#include "core/page_policy.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace bw;

TEST(WebOrigin, TakesTheOriginOfHttpAddresses)
{
    struct Case {
        const char* url;
        std::optional<std::string> origin;
    } cases[] = {
        { "http://localhost:11434", "http://localhost:11434" },
        { "http://localhost:11434///", "http://localhost:11434" },
        { "HTTPS://Ollama.Example.org/base/path?x=1", "https://ollama.example.org" },
        { "http://192.168.1.20:8080/", "http://192.168.1.20:8080" },
        { "http://[::1]:11434", "http://[::1]:11434" },
        { "http://[fe80::1%25eth0]:1", std::nullopt },
        { "", std::nullopt },
        { "localhost:11434", std::nullopt },
        { "ftp://host", std::nullopt },
        { "ws://localhost:3500", std::nullopt },
        { "http://user:pw@host", std::nullopt },
        { "http://host:port", std::nullopt },
        { "http://host:", std::nullopt },
        { "http://host:123456", std::nullopt },
        { "http://", std::nullopt },
        { "http://a b", std::nullopt },
        // A value that tries to add its own sources or directives to the policy.
        { "http://x; script-src *", std::nullopt },
        { "http://x *", std::nullopt },
        { "http://x'unsafe-eval'", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(web_origin(c.url), c.origin) << c.url;
}

TEST(ContentSecurityPolicy, ConnectsOnlyToTheAppAndTheProviders)
{
    auto connect_sources = [](const std::string& policy) {
        auto start = policy.find("connect-src ");
        return policy.substr(start, policy.find(';', start) - start);
    };
    // The Ollama server is reached through the app, whatever its address: no local origin here.
    for (const char* no_origin : { "", "not an address", "http://x; connect-src *", "file:///tmp" })
        EXPECT_EQ(connect_sources(content_security_policy(no_origin)),
                  "connect-src 'self' https://api.openai.com https://api.anthropic.com "
                  "https://generativelanguage.googleapis.com")
            << no_origin;
    // The tests' stand-in, by its origin only.
    EXPECT_EQ(connect_sources(content_security_policy("http://127.0.0.1:4711/v1")),
              "connect-src 'self' https://api.openai.com https://api.anthropic.com "
              "https://generativelanguage.googleapis.com http://127.0.0.1:4711");
    auto policy = content_security_policy();
    EXPECT_NE(policy.find("script-src 'self'; "), std::string::npos);
    EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
}

TEST(ContentSecurityPolicy, NothingButConnectionsReachesBeyondTheApp)
{
    // Images, fonts, media, frames, styles: only the app, data: and blob:, so no address that a
    // reply or a document names is fetched by the page itself.
    auto policy = content_security_policy("http://10.0.0.5:11434/");
    std::istringstream directives(policy);
    int checked = 0;
    for (std::string directive; std::getline(directives, directive, ';');) {
        std::istringstream words(directive);
        std::string name;
        words >> name;
        if (name == "connect-src")
            continue;
        ++checked;
        for (std::string source; words >> source;)
            EXPECT_TRUE(source == "'self'" || source == "'none'" || source == "'unsafe-inline'" || source == "data:" ||
                        source == "blob:")
                << name << " allows " << source;
    }
    EXPECT_GE(checked, 10);
    EXPECT_NE(policy.find("img-src 'self' data: blob:;"), std::string::npos);
}
