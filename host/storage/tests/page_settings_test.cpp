/*
 * Checks how single values are read from the settings file when it is absent, malformed or holds
 * another type than expected. The fixture writes raw text below the temporary data home; the
 * functions under test take no path and have to find the file there themselves. A document without
 * a usable value gives an empty address or the caller's fallback, not an error.
 */
#include "storage/page_settings.h"

#include "temp_home.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace bw;
namespace fs = std::filesystem;

namespace {

class PageSettings : public test_support::TempHomeTest {
protected:
    void write_settings(const std::string& text)
    {
        auto file = data_home / "com.moltar.brindlewick" / "settings.json";
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
};

}

TEST_F(PageSettings, ReadsTheOllamaAddressOfTheSettingsFile)
{
    EXPECT_EQ(storage::stored_ollama_url(), "");
    struct Case {
        const char* document;
        const char* url;
    } cases[] = {
        { R"({"llm": {"provider": "ollama", "ollamaUrl": "http://10.0.0.5:11434/"}})", "http://10.0.0.5:11434/" },
        { R"({"llm": {"provider": "ollama"}})", "" },
        { R"({"llm": {"ollamaUrl": 11434}})", "" },
        { R"({"llm": "ollama"})", "" },
        { R"([1, 2])", "" },
        { "{ not json", "" },
    };
    for (const auto& c : cases) {
        // Each case overwrites the file, so an answer remembered from the case before would fail.
        write_settings(c.document);
        EXPECT_EQ(storage::stored_ollama_url(), c.url) << c.document;
    }
}

TEST_F(PageSettings, ReadsATopLevelFlagOrFallsBack)
{
    EXPECT_TRUE(storage::stored_flag("restoreTerminals", true));
    EXPECT_FALSE(storage::stored_flag("restoreTerminals", false));
    // The first two fallbacks are the opposite of the stored value, so returning the fallback
    // would fail. "false" and 0 are not converted: a conversion would give false where true is
    // expected.
    struct Case {
        const char* document;
        bool fallback;
        bool expected;
    } cases[] = {
        { R"({"restoreTerminals": false})", true, false },
        { R"({"restoreTerminals": true})", false, true },
        { R"({"restoreTerminals": "false"})", true, true },
        { R"({"restoreTerminals": 0})", true, true },
        { R"({"other": false})", true, true },
        { R"([false])", true, true },
        { "{ not json", false, false },
    };
    for (const auto& c : cases) {
        write_settings(c.document);
        EXPECT_EQ(storage::stored_flag("restoreTerminals", c.fallback), c.expected) << c.document;
    }
}
