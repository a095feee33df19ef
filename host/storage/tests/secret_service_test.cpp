// The settings against the real Linux credential store. The keyring tests run only inside the
// private D-Bus session and keyring of scripts/with-keyring.sh, never against the user's keyring.
#include "storage/app_settings.h"
#include "storage/secret_store.h"

#include "common/atomic_file.h"
#include "common/child_process.h"
#include "temp_home.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace bw;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

bool env_is(const char* name, std::string_view value)
{
    const char* set = std::getenv(name);
    return set && value == set;
}

// Looks a secret up by the two attributes other tools would use, independently of the store class.
std::optional<std::string> lookup_by_attributes(const std::string& account)
{
    static const SecretSchema any_schema = {
        .name = "org.example.AnyItem",
        .flags = SECRET_SCHEMA_DONT_MATCH_NAME,
        .attributes = { { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
                        { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
                        { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } },
        .reserved = 0,
        .reserved1 = nullptr,
        .reserved2 = nullptr,
        .reserved3 = nullptr,
        .reserved4 = nullptr,
        .reserved5 = nullptr,
        .reserved6 = nullptr,
        .reserved7 = nullptr,
    };
    GError* error = nullptr;
    gchar* password = secret_password_lookup_sync(&any_schema, nullptr, &error, "service", "com.moltar.brindlewick",
                                                  "account", account.c_str(), nullptr);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    if (!password)
        return std::nullopt;
    std::string value = password;
    secret_password_free(password);
    return value;
}

class SecretServiceSettings : public test_support::TempHomeTest {
protected:
    fs::path settings_file() const { return data_home / "com.moltar.brindlewick" / "settings.json"; }
};

}

// Without the private keyring the test cannot run; CI sets BRINDLEWICK_REQUIRE_SECRET_SERVICE=1 so
// that a broken keyring set-up fails the run instead of silently skipping.
#define NEED_PRIVATE_SECRET_SERVICE(reason)                                                                            \
    do {                                                                                                               \
        std::string why_ = (reason);                                                                                   \
        if (env_is("BRINDLEWICK_REQUIRE_SECRET_SERVICE", "1"))                                                         \
            FAIL() << "a Secret Service is required but " << why_;                                                     \
        GTEST_SKIP() << "no Secret Service to test against: " << why_ << " (run through scripts/with-keyring.sh)";     \
    } while (0)

TEST_F(SecretServiceSettings, SettingsRoundTripThroughARealKeyring)
{
    if (!env_is("BRINDLEWICK_PRIVATE_KEYRING", "1"))
        NEED_PRIVATE_SECRET_SERVICE("the tests do not run inside the private keyring session");
    auto store = storage::create_platform_secret_store();
    auto existing = store->read_all();
    if (!existing)
        NEED_PRIVATE_SECRET_SERVICE(existing.error());
    auto clear = [&] {
        auto all = store->read_all();
        ASSERT_TRUE(all) << all.error();
        for (const auto& [account, secret] : *all)
            ASSERT_TRUE(store->remove(account));
    };
    clear();

    auto read = [&](const char* account) {
        auto r = store->read(account);
        EXPECT_TRUE(r) << r.error();
        return r ? *r : std::nullopt;
    };
    // The store itself: add, replace, read, delete (twice: deleting nothing is fine).
    ASSERT_TRUE(store->store("llm.apiKeys.test", "first"));
    ASSERT_TRUE(store->store("llm.apiKeys.test", "second"));
    EXPECT_EQ(read("llm.apiKeys.test"), std::optional<std::string>("second"));
    EXPECT_EQ(lookup_by_attributes("llm.apiKeys.test"), std::optional<std::string>("second"));
    EXPECT_EQ(store->read_all().value_or(std::map<std::string, std::string> {}),
              (std::map<std::string, std::string> { { "llm.apiKeys.test", "second" } }));
    ASSERT_TRUE(store->remove("llm.apiKeys.test"));
    ASSERT_TRUE(store->remove("llm.apiKeys.test"));
    EXPECT_EQ(read("llm.apiKeys.test"), std::nullopt);

    CommandTable table;
    storage::register_settings_commands(table, *store);
    auto load = [&] {
        auto r = table.call("load_app_settings", json::object());
        EXPECT_TRUE(r) << r.error();
        return r ? json::parse(r->get<std::string>()) : json();
    };
    auto file_text = [&] { return read_whole_file(settings_file()).value_or(""); };

    // Keys leave the file, live in the keyring under service and dotted account, and come back.
    std::string doc = R"({"llm": {"apiKeys": {"openai": "sk-real-1", "anthropic": "sk-real-2"}, "apiKey": "sk-real-3"},
                          "whisperApiKey": "sk-real-4", "appLang": "de"})";
    ASSERT_EQ(table.call("save_app_settings", { { "data", doc } }), json(nullptr));
    EXPECT_EQ(file_text().find("sk-real"), std::string::npos) << file_text();
    EXPECT_EQ(lookup_by_attributes("llm.apiKeys.openai"), std::optional<std::string>("sk-real-1"));
    EXPECT_EQ(lookup_by_attributes("llm.apiKeys.anthropic"), std::optional<std::string>("sk-real-2"));
    EXPECT_EQ(lookup_by_attributes("llm.apiKey"), std::optional<std::string>("sk-real-3"));
    EXPECT_EQ(lookup_by_attributes("whisperApiKey"), std::optional<std::string>("sk-real-4"));
    EXPECT_EQ(load(), json::parse(doc));

    // An empty key deletes its item; an absent one leaves it.
    ASSERT_TRUE(table.call("save_app_settings", { { "data", R"({"whisperApiKey": "", "appLang": "en"})" } }));
    EXPECT_EQ(lookup_by_attributes("whisperApiKey"), std::nullopt);
    json loaded = load();
    EXPECT_FALSE(loaded.contains("whisperApiKey"));
    EXPECT_EQ(loaded["llm"]["apiKeys"]["openai"], "sk-real-1");

    // A file from before, with a key in the clear: loaded as it is, moved by the next save.
    clear();
    ASSERT_TRUE(write_file_atomically(settings_file(), R"({"llm": {"apiKeys": {"google": "sk-legacy"}}})"));
    loaded = load();
    EXPECT_EQ(loaded["llm"]["apiKeys"]["google"], "sk-legacy");
    ASSERT_TRUE(table.call("save_app_settings", { { "data", loaded.dump(2) } }));
    EXPECT_EQ(file_text().find("sk-legacy"), std::string::npos);
    EXPECT_EQ(lookup_by_attributes("llm.apiKeys.google"), std::optional<std::string>("sk-legacy"));
    EXPECT_EQ(load(), loaded);

    clear();
}

TEST_F(SecretServiceSettings, WithNoSecretServiceAtAllKeysStayInAnOwnerOnlyFile)
{
    // libsecret keeps its bus connection for the life of the process, so the check runs in a fresh
    // process whose session bus address leads nowhere.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [&]() -> std::string {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bw-no-bus", 1);
        auto store = storage::create_platform_secret_store();
        if (store->read_all())
            return "the store answered without a bus";
        CommandTable table;
        storage::register_settings_commands(table, *store);
        auto saved =
            table.call("save_app_settings", { { "data", R"({"llm": {"apiKeys": {"openai": "sk-fallback"}}})" } });
        if (!saved)
            return "save failed: " + saved.error();
        struct stat st { };
        if (::stat(settings_file().c_str(), &st) != 0 || (st.st_mode & 0777) != 0600)
            return "settings.json is not owner-only";
        if (read_whole_file(settings_file()).value_or("").find("sk-fallback") == std::string::npos)
            return "the key was dropped instead of kept in the file";
        auto loaded = table.call("load_app_settings", json::object());
        if (!loaded || json::parse(loaded->get<std::string>())["llm"]["apiKeys"]["openai"] != "sk-fallback")
            return "load did not return the key";
        return "";
    };
    EXPECT_EXIT(
        {
            std::string failure = run();
            std::error_code ec;
            fs::remove_all(root, ec);
            if (!failure.empty())
                std::fprintf(stderr, "%s\n", failure.c_str());
            std::_Exit(failure.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(SecretServiceSettings, WithoutASessionBusTheStoreIsUnavailableAtOnce)
{
    // No bus configured: the store must not start one (and wait on a keyring prompt); it reports
    // itself unavailable, so the settings fall back to the owner-only file.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
            ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
            ::setenv("DISPLAY", ":9999", 1);
            auto store = storage::create_platform_secret_store();
            auto all = store->read_all();
            auto stored = store->store("llm.apiKeys.openai", "sk-x");
            bool ok = !all && all.error() == "secret service: no session bus" && !stored;
            std::error_code ec;
            fs::remove_all(root, ec);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

#ifdef BW_STALLED_SECRET_SERVICE
namespace {

// A Secret Service on a private bus that never answers, made the session bus of this process.
std::expected<ChildProcess, std::string> start_stalled_service()
{
    auto service = ChildProcess::spawn({ .program = BW_STALLED_SECRET_SERVICE,
                                         .stdin_stream = ChildStream::Pipe,
                                         .stdout_stream = ChildStream::Pipe,
                                         .stderr_stream = ChildStream::Inherit });
    if (!service)
        return std::unexpected("the stalled service did not start: " + service.error());
    std::string address;
    char c;
    while (::read(service->stdout_pipe().get(), &c, 1) == 1 && c != '\n')
        address += c;
    if (address.empty())
        return std::unexpected(std::string("the stalled service gave no bus address"));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return service;
}

}

TEST_F(SecretServiceSettings, AStalledSecretServiceIsGivenUpAfterTheTimeLimitAndTheSettingsGoOn)
{
    // A Secret Service on a private bus that never answers. In a fresh process, since libsecret
    // keeps its bus connection for the life of the process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [&]() -> std::string {
        auto service = start_stalled_service();
        if (!service)
            return service.error();
        // Closing its input ends the service and its bus, which leave nothing behind.
        struct Stop {
            ChildProcess& service;
            ~Stop() { (void)service.wait_with_output(std::chrono::seconds(10)); }
        } stop { *service };

        const std::string gave_up = "secret service: no answer within 1500 ms";
        auto store = storage::create_platform_secret_store(std::chrono::milliseconds(1500));
        if (auto stored = store->store("llm.apiKeys.openai", "sk-stalled"); stored || stored.error() != gave_up)
            return "store: " + (stored ? std::string("succeeded") : stored.error());
        if (auto all = store->read_all(); all || all.error() != gave_up)
            return "read_all: " + (all ? std::string("succeeded") : all.error());

        // The settings go on without the store: the key stays in the owner-only file, and a load answers.
        CommandTable table;
        storage::register_settings_commands(table, *store);
        auto saved =
            table.call("save_app_settings", { { "data", R"({"llm": {"apiKeys": {"openai": "sk-stalled"}}})" } });
        if (!saved)
            return "save failed: " + saved.error();
        if (read_whole_file(settings_file()).value_or("").find("sk-stalled") == std::string::npos)
            return "the key was dropped instead of kept in the file";
        auto loaded = table.call("load_app_settings", json::object());
        if (!loaded || json::parse(loaded->get<std::string>())["llm"]["apiKeys"]["openai"] != "sk-stalled")
            return "load did not return the key";
        return "";
    };
    EXPECT_EXIT(
        {
            std::string failure = run();
            std::error_code ec;
            fs::remove_all(root, ec);
            if (!failure.empty())
                std::fprintf(stderr, "%s\n", failure.c_str());
            std::_Exit(failure.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
TEST_F(SecretServiceSettings, ClosingTheStoreEndsCallsThatWaitOnAStalledSecretService)
{
    // The app ends while a call waits on a keyring that never answers: the call gives up at once
    // instead of holding the end of the process for its whole time limit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [&]() -> std::string {
        auto service = start_stalled_service();
        if (!service)
            return service.error();
        struct Stop {
            ChildProcess& service;
            ~Stop() { (void)service.wait_with_output(std::chrono::seconds(10)); }
        } stop { *service };

        auto store = storage::create_platform_secret_store(std::chrono::seconds(60));
        auto started = std::chrono::steady_clock::now();
        auto waiting = std::async(std::launch::async, [&] { return store->read_all(); });
        // Time for the call to reach the service; one that has not yet fails at once all the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        store->close();
        if (waiting.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            return "the call went on waiting after the store was closed";
        auto all = waiting.get();
        if (all || all.error() != "secret service: the app is closing")
            return "read_all: " + (all ? std::string("succeeded") : all.error());
        if (auto stored = store->store("llm.apiKeys.openai", "sk-x");
            stored || stored.error() != "secret service: the app is closing")
            return "a later store: " + (stored ? std::string("succeeded") : stored.error());
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(10))
            return "closing took too long";
        return "";
    };
    EXPECT_EXIT(
        {
            std::string failure = run();
            std::error_code ec;
            fs::remove_all(root, ec);
            if (!failure.empty())
                std::fprintf(stderr, "%s\n", failure.c_str());
            std::_Exit(failure.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif
