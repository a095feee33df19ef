#include "storage/app_settings.h"

#include "common/atomic_file.h"
#include "fake_secret_store.h"
#include "temp_home.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sys/stat.h>

using namespace bw;
using nlohmann::json;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

class AppSettings : public test_support::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        storage::register_settings_commands(table, secrets);
        settings_file = data_home / "com.moltar.brindlewick" / "settings.json";
    }

    CommandResult load() { return table.call("load_app_settings", json::object()); }
    CommandResult save(const std::string& data) { return table.call("save_app_settings", { { "data", data } }); }
    void write_file(const std::string& text)
    {
        fs::create_directories(settings_file.parent_path());
        std::ofstream(settings_file, std::ios::binary) << text;
    }
    std::string file_text() { return read_whole_file(settings_file).value_or("<missing>"); }
    mode_t file_mode()
    {
        struct stat st { };
        return ::stat(settings_file.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
    }
    // The loaded document, parsed; fails the test when load failed.
    ordered_json loaded()
    {
        auto r = load();
        EXPECT_TRUE(r) << r.error();
        return r ? ordered_json::parse(r->get<std::string>()) : ordered_json();
    }

    test_support::FakeSecretStore secrets;
    CommandTable table;
    fs::path settings_file;
};

const char* document_with_keys = R"({
  "theme": "dark",
  "llm": {
    "provider": "openai",
    "apiKeys": { "openai": "sk-open-123", "anthropic": "sk-ant-456", "empty": "" },
    "apiKey": "sk-legacy-789"
  },
  "whisperApiKey": "sk-whisper-000",
  "projects": [{ "path": "/p", "name": "P" }]
})";

CommandResult error(const std::string& text)
{
    return std::unexpected(text);
}

}

TEST_F(AppSettings, FirstStartAnswersNullAndCreatesTheFolder)
{
    EXPECT_EQ(load(), json("null"));
    EXPECT_TRUE(fs::is_directory(settings_file.parent_path()));
    EXPECT_FALSE(fs::exists(settings_file));
}

TEST_F(AppSettings, FolderFollowsTheXdgRules)
{
    struct Case {
        std::optional<std::string> xdg;
        fs::path expected;
    } cases[] = {
        { data_home.string(), data_home / "com.moltar.brindlewick/settings.json" },
        { std::nullopt, home / ".local/share/com.moltar.brindlewick/settings.json" },
        { "relative/data", home / ".local/share/com.moltar.brindlewick/settings.json" }, // invalid, ignored
    };
    for (const auto& c : cases) {
        env.set("XDG_DATA_HOME", c.xdg);
        auto path = storage::app_settings_path();
        ASSERT_TRUE(path) << path.error();
        EXPECT_EQ(*path, c.expected);
        EXPECT_TRUE(fs::is_directory(c.expected.parent_path()));
    }

    std::ofstream(root / "plain-file") << "x";
    env.set("XDG_DATA_HOME", (root / "plain-file").string());
    EXPECT_EQ(load(), CommandResult(std::unexpected(std::string("Not a directory (os error 20)"))));
    EXPECT_EQ(save("{}"), CommandResult(std::unexpected(std::string("Not a directory (os error 20)"))));
}

TEST_F(AppSettings, ASettingsFileKeptInADotfilesRepositoryStaysALink)
{
    fs::create_directories(root / "dotfiles");
    std::ofstream(root / "dotfiles/settings.json") << R"({"appLang": "en"})";
    fs::create_directories(settings_file.parent_path());
    fs::create_symlink(root / "dotfiles/settings.json", settings_file);
    ASSERT_EQ(save(R"({"appLang": "de"})"), json(nullptr));
    EXPECT_TRUE(fs::is_symlink(settings_file));
    EXPECT_EQ(ordered_json::parse(*read_whole_file(root / "dotfiles/settings.json"))["appLang"], "de");
}

TEST_F(AppSettings, KeysGoToTheStoreAndComeBackOnLoad)
{
    ASSERT_EQ(save(document_with_keys), json(nullptr));

    std::string text = file_text();
    for (const char* secret : { "sk-open-123", "sk-ant-456", "sk-legacy-789", "sk-whisper-000" })
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " written into\n" << text;
    EXPECT_EQ(secrets.items, (std::map<std::string, std::string> { { "llm.apiKeys.openai", "sk-open-123" },
                                                                   { "llm.apiKeys.anthropic", "sk-ant-456" },
                                                                   { "llm.apiKey", "sk-legacy-789" },
                                                                   { "whisperApiKey", "sk-whisper-000" } }));
    // The rest of the document is kept, in its order, with two-space indentation.
    ordered_json file = ordered_json::parse(text);
    EXPECT_EQ(text, file.dump(2));
    EXPECT_EQ(file["theme"], "dark");
    EXPECT_EQ(file["llm"]["apiKeys"], ordered_json::object());
    EXPECT_EQ(file["projects"][0]["name"], "P");
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(file_mode(), 0666 & ~mask) << "a file without keys gets the default permissions";

    ordered_json doc = loaded();
    EXPECT_EQ(doc["llm"]["apiKeys"]["openai"], "sk-open-123");
    EXPECT_EQ(doc["llm"]["apiKeys"]["anthropic"], "sk-ant-456");
    EXPECT_FALSE(doc["llm"]["apiKeys"].contains("empty"));
    EXPECT_EQ(doc["llm"]["apiKey"], "sk-legacy-789");
    EXPECT_EQ(doc["whisperApiKey"], "sk-whisper-000");
    EXPECT_EQ(doc["theme"], "dark");
    EXPECT_EQ(doc.begin().key(), "theme");
}

TEST_F(AppSettings, EmptyKeyDeletesAndAbsentKeyLeavesTheStoredOne)
{
    secrets.items = { { "whisperApiKey", "sk-old" }, { "llm.apiKeys.openai", "sk-open" } };
    ASSERT_TRUE(save(R"({"whisperApiKey": "", "llm": {"model": "m"}})"));
    EXPECT_EQ(secrets.items, (std::map<std::string, std::string> { { "llm.apiKeys.openai", "sk-open" } }));
    EXPECT_EQ(file_text().find("whisperApiKey"), std::string::npos);

    ordered_json doc = loaded();
    EXPECT_FALSE(doc.contains("whisperApiKey"));
    EXPECT_EQ(doc["llm"]["apiKeys"]["openai"], "sk-open");
    EXPECT_EQ(doc["llm"]["model"], "m");
}

TEST_F(AppSettings, LoadCreatesPlacesForStoredKeysButNeverOverwritesOtherValues)
{
    // Provider ids are whatever the document holds, dots and the empty id included.
    ASSERT_TRUE(save(R"({"a": 1, "llm": {"apiKeys": {"openai": "sk-a", "x.y": "sk-dotted", "": "sk-empty-id"}}})"));
    secrets.items["unrelated"] = "u";
    ordered_json doc = loaded();
    EXPECT_EQ(
        json::parse(doc.dump()),
        json::parse(R"({"a": 1, "llm": {"apiKeys": {"openai": "sk-a", "x.y": "sk-dotted", "": "sk-empty-id"}}})"));
    write_file(R"({"a": 1})");
    doc = loaded();
    EXPECT_EQ(doc["llm"]["apiKeys"].size(), 3u) << "places are created for stored keys";

    // A value in the way is the user's data; the key is not forced into it.
    write_file(R"({"llm": "not an object", "whisperApiKey": 5})");
    doc = loaded();
    EXPECT_EQ(doc, ordered_json::parse(R"({"llm": "not an object", "whisperApiKey": 5})"));
    // Non-string values are not keys: they stay in the file and nothing is stored.
    ASSERT_TRUE(save(R"({"llm": {"apiKeys": {"openai": null}}, "whisperApiKey": 5})"));
    EXPECT_EQ(ordered_json::parse(file_text()),
              ordered_json::parse(R"({"llm": {"apiKeys": {"openai": null}}, "whisperApiKey": 5})"));
}

TEST_F(AppSettings, LegacyFileWithKeysInTheClearIsMigratedBySave)
{
    write_file(R"({"llm": {"apiKeys": {"openai": "sk-file"}, "apiKey": "sk-legacy"}, "whisperApiKey": "sk-w"})");
    ordered_json doc = loaded();
    EXPECT_EQ(doc["llm"]["apiKeys"]["openai"], "sk-file");
    EXPECT_EQ(doc["llm"]["apiKey"], "sk-legacy");
    EXPECT_EQ(doc["whisperApiKey"], "sk-w");

    // A stored key wins over the one in the file.
    secrets.items = { { "llm.apiKeys.openai", "sk-store" } };
    EXPECT_EQ(loaded()["llm"]["apiKeys"]["openai"], "sk-store");

    secrets.items.clear();
    ASSERT_TRUE(save(doc.dump(2)));
    EXPECT_EQ(file_text().find("sk-"), std::string::npos) << file_text();
    EXPECT_EQ(loaded(), doc);
}

TEST_F(AppSettings, TextThatIsNotAJsonObjectIsStoredAndAnsweredUnchanged)
{
    secrets.items = { { "whisperApiKey", "sk-w" } };
    for (std::string text :
         { "not json {", "[1, 2]", "\"just a string\"", "", "{\"whisperApiKey\": \"sk-in-broken\"" }) {
        ASSERT_EQ(save(text), json(nullptr)) << text;
        EXPECT_EQ(file_text(), text);
        EXPECT_EQ(load(), json(text));
    }
    EXPECT_EQ(secrets.items.size(), 1u);
}

TEST_F(AppSettings, WithoutAStoreKeysStayInAnOwnerOnlyFileAndNeverReachTheLog)
{
    write_file("{}");
    ::chmod(settings_file.c_str(), 0644);
    secrets.available = false;

    ::testing::internal::CaptureStderr();
    ASSERT_EQ(save(document_with_keys), json(nullptr));
    ordered_json doc = loaded();
    std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(file_mode(), 0600u);
    EXPECT_NE(file_text().find("sk-open-123"), std::string::npos);
    EXPECT_EQ(doc["llm"]["apiKeys"]["openai"], "sk-open-123");
    EXPECT_EQ(doc["whisperApiKey"], "sk-whisper-000");
    EXPECT_NE(log.find("llm.apiKeys.openai"), std::string::npos) << "the failure is logged by field name";
    EXPECT_EQ(log.find("sk-"), std::string::npos) << log;

    // Once the store works again the next save moves the keys out; the file stays owner-only.
    secrets.available = true;
    ASSERT_TRUE(save(doc.dump(2)));
    EXPECT_EQ(file_text().find("sk-"), std::string::npos);
    EXPECT_EQ(secrets.items.at("llm.apiKeys.openai"), "sk-open-123");
    EXPECT_EQ(file_mode(), 0600u);
}

TEST_F(AppSettings, NewFileWithKeptKeysIsCreatedOwnerOnly)
{
    secrets.available = false;
    ASSERT_TRUE(save(R"({"whisperApiKey": "sk-new"})"));
    EXPECT_EQ(file_mode(), 0600u);
}

TEST_F(AppSettings, ErrorsNeverCarryAKey)
{
    // settings.json is a folder: the replacement cannot be renamed over it.
    fs::create_directories(settings_file / "sub");
    auto r = save(document_with_keys);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().find("sk-"), std::string::npos) << r.error();
    secrets.available = false;
    r = save(document_with_keys);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().find("sk-"), std::string::npos) << r.error();
}

TEST_F(AppSettings, UnreadableOrNonUtf8FileIsAnError)
{
    write_file("{\"a\": \"\xff\"}");
    auto r = load();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("UTF-8"), std::string::npos);
    if (::geteuid() != 0) {
        write_file("{}");
        ::chmod(settings_file.c_str(), 0);
        r = load();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Permission denied (os error 13)");
    }
}

TEST_F(AppSettings, SaveWithTheTextItReadIsRefusedWhenTheFileChangedMeanwhile)
{
    auto save_expecting = [&](const std::string& data, const std::string& expected) {
        return table.call("save_app_settings", { { "data", data }, { "expectedData", expected } });
    };
    // No file yet: "null" is what was read.
    ASSERT_EQ(save_expecting(R"({"appLang": "en"})", "null"), json(nullptr));
    EXPECT_EQ(save_expecting(R"({"appLang": "fr"})", "null"), error(std::string(storage::settings_changed_error)));

    // What a window read comes with the stored keys and its own indentation; it still matches.
    secrets.items["llm.apiKeys.openai"] = "sk-1";
    std::string first_read = load()->get<std::string>();
    EXPECT_NE(first_read.find("sk-1"), std::string::npos);
    ASSERT_EQ(save_expecting(R"({"appLang": "de", "llm": {"apiKeys": {"openai": "sk-1"}}})", first_read),
              json(nullptr));

    // Another window saved in between: refused, and the file keeps the other window's change.
    EXPECT_EQ(save_expecting(R"({"appLang": "it", "llm": {"apiKeys": {"openai": "sk-1"}}})", first_read),
              error(std::string(storage::settings_changed_error)));
    EXPECT_EQ(ordered_json::parse(file_text())["appLang"], "de");

    // A file that is not JSON is compared as text.
    write_file("not json");
    EXPECT_EQ(save_expecting("{}", "not json either"), error(std::string(storage::settings_changed_error)));
    EXPECT_EQ(save_expecting("{}", "not json"), json(nullptr));
}

TEST_F(AppSettings, OnlyKeysTheCallerChangedAreWrittenToTheStore)
{
    secrets.items = { { "llm.apiKeys.openai", "sk-old" }, { "whisperApiKey", "sk-whisper" } };
    write_file(R"({"appLang": "en", "llm": {"apiKey": "sk-clear"}})");
    std::string read = load()->get<std::string>();

    // Another window changes the OpenAI key after this one read the document.
    secrets.items["llm.apiKeys.openai"] = "sk-new-elsewhere";
    ordered_json doc = ordered_json::parse(read);
    doc["appLang"] = "de";
    doc["whisperApiKey"] = "sk-whisper-changed";
    ASSERT_EQ(table.call("save_app_settings", { { "data", doc.dump(2) }, { "expectedData", read } }), json(nullptr));

    EXPECT_EQ(secrets.items, (std::map<std::string, std::string> {
                                 { "llm.apiKeys.openai", "sk-new-elsewhere" }, // unchanged here: not written back
                                 { "whisperApiKey", "sk-whisper-changed" }, // changed here: stored
                                 { "llm.apiKey", "sk-clear" }, // in the file in the clear: moved
                             }));
    std::string text = file_text();
    for (const char* secret : { "sk-old", "sk-whisper", "sk-clear" })
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
}
