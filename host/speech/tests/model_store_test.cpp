/*
 * Exercises the model store in a temporary home against a local HTTP server: listing, downloading,
 * cancelling and deleting, then the same store through local transcription and the command table.
 * The fixture computes the expected store folder on its own, and the tests compare the files found
 * there with the answers given. Under /slow/ the server sends part of a model and holds the rest
 * until release_held(), so a test can examine a running download. Such a test first waits until
 * the partial file has grown. The last test covers only the reading of the settings.
 */
#include "speech/model_store.h"
#include "speech/speech_commands.h"
#include "speech/transcribe.h"

#include "../../storage/tests/temp_home.h"
#include "common/tests/eventually.h"
#include "core/tests/fakes.h"
#include "net/tests/http_test_server.h"

#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pwd.h>
#include <unistd.h>

using namespace bw;
using bw::testing_support::eventually;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class ModelStore : public test_support::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        store = data_home / "com.brindlewick.app/whisper-models";
    }
    void TearDown() override
    {
        // The server ends first, while the temporary home is still set up.
        server.reset();
        TempHomeTest::TearDown();
    }
    // Starts the server at the first call, so tests without network use start none. Nothing is
    // locked here: when a download's thread makes the first call, as in the cancelling test, the
    // test must not call this until that thread has finished.
    net_tests::HttpTestServer& http()
    {
        if (!server)
            server.emplace();
        return *server;
    }
    // The models come in a fixed order, which the tests use as indexes: 0 is small, 1 is medium, 2
    // is large-v3.
    json list() const
    {
        auto text = speech::list_whisper_models();
        EXPECT_TRUE(text) << text.error();
        return text ? json::parse(*text) : json();
    }
    // The sorted names of all entries in the store. With the error_code overload a missing folder
    // gives an end iterator instead of an exception, so an empty result means either no files or
    // no store.
    std::vector<std::string> store_files() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(store, error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path store;
    std::optional<net_tests::HttpTestServer> server;
};

}

TEST_F(ModelStore, TheStoreFollowsXdgDataHomeThenHomeThenTheUserDatabase)
{
    EXPECT_EQ(*speech::model_store_folder(), store);
    // A relative value does not count, so the next choice, $HOME, is used.
    env.set("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(*speech::model_store_folder(), home / ".local/share/com.brindlewick.app/whisper-models");
    env.set("XDG_DATA_HOME", std::nullopt);
    env.set("HOME", std::nullopt);
    // With both variables gone, the user database supplies the home folder. Only the paths are
    // compared; nothing is written to the real home.
    passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(*speech::model_store_folder(),
              fs::path(entry->pw_dir) / ".local/share/com.brindlewick.app/whisper-models");
}

TEST_F(ModelStore, ListOfAnEmptyStoreIsExactAndCreatesNothing)
{
    // Compared as text, so the alphabetical key order, the missing spaces and the order of the
    // models are part of the check.
    EXPECT_EQ(
        *speech::list_whisper_models(),
        R"([{"downloaded":false,"downloading":false,"file_size":0,"filename":"ggml-small.bin","name":"small","size_mb":466},)"
        R"({"downloaded":false,"downloading":false,"file_size":0,"filename":"ggml-medium.bin","name":"medium","size_mb":1500},)"
        R"({"downloaded":false,"downloading":false,"file_size":0,"filename":"ggml-large-v3.bin","name":"large-v3","size_mb":3095}])");
    EXPECT_FALSE(fs::exists(store));
}

TEST_F(ModelStore, ListReportsModelsAndPartialDownloads)
{
    fs::create_directories(store);
    // With both files present the finished model's size counts: 1234, not the 13 bytes of the
    // partial file.
    std::ofstream(store / "ggml-small.bin") << std::string(1234, 'm');
    std::ofstream(store / "ggml-small.bin.downloading") << "older partial";
    // A partial download of 300 MB (sparse, so the test writes nothing).
    std::ofstream(store / "ggml-medium.bin.downloading").close();
    fs::resize_file(store / "ggml-medium.bin.downloading", 300'000'000);

    json models = list();
    EXPECT_EQ(models[0]["downloaded"], true);
    EXPECT_EQ(models[0]["file_size"], 1234);
    // For a model that is not finished, file_size is the size of its partial file, which lets a
    // caller follow the progress. With neither file it is 0.
    EXPECT_EQ(models[1]["downloaded"], false);
    EXPECT_EQ(models[1]["file_size"], 300'000'000);
    EXPECT_EQ(models[2]["file_size"], 0);
}

TEST_F(ModelStore, Downloads)
{
    const std::string models = http().base() + "/models/";
    // "short" and "page" arrive but fail the size check, whereas "gone" and the refused address
    // fail in the transfer itself, hence the two different messages. None of these names is in the
    // list of supported models; a download does not require that.
    struct Case {
        std::string base;
        std::string name;
        std::expected<std::string, std::string> answer;
    } cases[] = {
        { models, "good", (store / "ggml-good.bin").string() }, // exactly 1,000,000 bytes is a model
        { http().base() + "/moved/", "good", (store / "ggml-good.bin").string() },
        { models, "short", std::unexpected(std::string("Downloaded file too small — possible error")) },
        { models, "page", std::unexpected(std::string("Downloaded file too small — possible error")) },
        { models, "gone", std::unexpected(std::string("Download failed")) },
        { net_tests::refused_base() + "/", "good", std::unexpected(std::string("Download failed")) },
    };
    for (const auto& c : cases) {
        // Each case starts without a store, so a file from the case before cannot satisfy the
        // checks.
        fs::remove_all(store);
        EXPECT_EQ(speech::download_whisper_model(c.base, c.name), c.answer) << c.base << c.name;
        if (c.answer) {
            // The model is the only file left: no partial file remains beside it.
            EXPECT_EQ(store_files(), std::vector<std::string> { "ggml-" + c.name + ".bin" });
            EXPECT_EQ(fs::file_size(*c.answer), 1'000'000u);
        } else {
            EXPECT_TRUE(store_files().empty()) << "the partial file was left behind";
        }
    }
}

TEST_F(ModelStore, ALeftoverPartialFileIsReplacedNotAppendedTo)
{
    fs::create_directories(store);
    // Appending would give 1,700,000 bytes, and overwriting without truncating could leave old
    // bytes behind. Comparing the whole contents below rules out both.
    std::ofstream(store / "ggml-good.bin.downloading") << std::string(700'000, 'j');
    ASSERT_TRUE(speech::download_whisper_model(http().base() + "/models/", "good"));
    EXPECT_EQ(store_files(), std::vector<std::string> { "ggml-good.bin" });
    EXPECT_EQ(net_tests::read_file(store / "ggml-good.bin"), std::string(1'000'000, '\x5a'));
}

TEST_F(ModelStore, ASecondDownloadOfTheSameModelIsRefusedWhileTheFirstRuns)
{
    const std::string slow = http().base() + "/slow/";
    // The download runs on another thread, so the callback takes a lock. The check at the end
    // needs none, because first.get() has by then synchronised the threads.
    std::vector<std::string> changes;
    std::mutex changes_lock;
    auto first = std::async(std::launch::async, [&] {
        return speech::download_whisper_model(slow, "small", [&](const std::string& name) {
            std::lock_guard guard(changes_lock);
            changes.push_back(name);
        });
    });
    // Bytes in the partial file prove that the first download is under way. Without this wait the
    // second call could come first, and the wrong one would be refused.
    ASSERT_TRUE(eventually([&] { return list()[0]["file_size"].get<int>() > 0; }, std::chrono::seconds(20)));
    EXPECT_EQ(list()[0]["downloading"], true);
    EXPECT_EQ(list()[1]["downloading"], false);

    // No program started meanwhile inherits the download: its descriptors are close-on-exec.
    int descriptors = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        // A descriptor may be closed between listing and reading. The link then reads as an empty
        // path, which does not match, and the loop goes on.
        std::error_code unreadable;
        if (fs::read_symlink(entry.path(), unreadable) != store / "ggml-small.bin.downloading")
            continue;
        ++descriptors;
        std::string info = net_tests::read_file("/proc/self/fdinfo/" + entry.path().filename().string());
        // The kernel prints these flags in octal, hence base 8; 6 is the length of "flags:", and
        // stoul skips the white space after it.
        unsigned long flags = std::stoul(info.substr(info.find("flags:") + 6), nullptr, 8);
        EXPECT_NE(flags & O_CLOEXEC, 0u) << "descriptor " << entry.path().filename();
    }
    // Without this check the loop would also pass if it had found no descriptor of the download at
    // all.
    EXPECT_GE(descriptors, 1);

    auto second = speech::download_whisper_model(slow, "small");
    EXPECT_EQ(second, std::unexpected(std::string("already downloading")));
    EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the refusal did not wait for the first download";

    // Only now can the first download finish; the refused second call must have left its partial
    // file usable.
    http().release_held();
    EXPECT_EQ(first.get(), (store / "ggml-small.bin").string());
    EXPECT_EQ(http().paths(), std::vector<std::string> { "/slow/ggml-small.bin" }) << "one request reached the server";
    EXPECT_EQ(store_files(), std::vector<std::string> { "ggml-small.bin" });
    EXPECT_EQ(net_tests::read_file(store / "ggml-small.bin"), std::string(1'000'000, '\x5a'));
    EXPECT_EQ(list()[0]["downloading"], false);
    EXPECT_EQ(changes, (std::vector<std::string> { "small", "small" })) << "began and ended";
}

TEST_F(ModelStore, CancellingEndsARunningDownloadAndDeletesItsPartialFile)
{
    auto running = std::async(std::launch::async,
                              [&] { return speech::download_whisper_model(http().base() + "/slow/", "medium"); });
    // Cancelling reaches only downloads that are running, so the test waits until this one has
    // received data.
    ASSERT_TRUE(eventually([&] { return list()[1]["file_size"].get<int>() > 0; }, std::chrono::seconds(20)));

    speech::cancel_downloads();
    ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "the download ended soon after it was cancelled, though its server sent nothing";
    EXPECT_EQ(running.get(), std::unexpected(std::string("Download cancelled")));
    EXPECT_TRUE(store_files().empty()) << "the partial file was deleted";

    // With the reply released, the same model can be fetched to its end. Success shows that the
    // cancellation applied to the earlier download alone and that its place was given up.
    http().release_held();
    EXPECT_TRUE(speech::download_whisper_model(http().base() + "/slow/", "medium")) << "a later download runs";
}

TEST_F(ModelStore, AFailedDownloadKeepsTheModelThatWasThere)
{
    fs::create_directories(store);
    std::ofstream(store / "ggml-page.bin") << "the old model";
    // The reply to "page" is too small for a model, so this fails only after data has arrived. The
    // old file must survive because the new data goes to a partial file and replaces the model
    // only on success.
    EXPECT_FALSE(speech::download_whisper_model(http().base() + "/models/", "page"));
    EXPECT_EQ(net_tests::read_file(store / "ggml-page.bin"), "the old model");
}

TEST_F(ModelStore, DeleteRemovesOnlyTheModelFile)
{
    // At this point not even the store folder exists.
    EXPECT_TRUE(speech::delete_whisper_model("small")) << "a model that is not there is no error";
    fs::create_directories(store);
    std::ofstream(store / "ggml-small.bin") << "model";
    std::ofstream(store / "ggml-small.bin.downloading") << "partial";
    EXPECT_TRUE(speech::delete_whisper_model("small"));
    EXPECT_EQ(store_files(), std::vector<std::string> { "ggml-small.bin.downloading" });
}

TEST_F(ModelStore, NamesCannotReachOutsideTheStore)
{
    // Joined unchecked, the name "../x" would give "ggml-../x.bin". This folder makes the parent
    // of that path exist, so the refusal has to come from the name and not from a missing folder.
    fs::create_directories(store / "ggml-..");
    std::ofstream(store / "x.bin") << "not a model";
    EXPECT_EQ(speech::delete_whisper_model("../x").error(), "invalid model name: ../x");
    EXPECT_TRUE(fs::exists(store / "x.bin"));
    // An empty name would otherwise lead to a file called "ggml-.bin".
    EXPECT_EQ(speech::download_whisper_model(http().base() + "/models/", "").error(), "invalid model name: ");
}

TEST_F(ModelStore, ADownloadedModelIsWhatLocalTranscriptionUses)
{
    ASSERT_TRUE(speech::download_whisper_model(http().base() + "/models/", "good"));
    fs::path app = root / "app";
    fs::create_directories(app);
    // A script in place of whisper-cli that prints its second argument, where the model's path is
    // expected. The transcribed text therefore tells which model was chosen; the line break echo
    // adds is not part of the answer.
    std::ofstream(app / "whisper-cli") << "#!/bin/sh\necho \"$2\"\n";
    fs::permissions(app / "whisper-cli", fs::perms(0755));
    // Only the folder of this path matters: no file "brindlewick" is created, and whisper-cli is
    // found beside it.
    auto transcribers = speech::make_transcribers(app / "brindlewick", [] { return speech::speech_settings_from(""); });
    auto text = transcribers.local("voice.wav", "en", "good");
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, (store / "ggml-good.bin").string());
}

TEST_F(ModelStore, CommandsThroughTheTable)
{
    CommandTable table;
    fakes::FakeEventSink events;
    speech::register_model_commands(table, events, [&] {
        // The address has no final slash here, so the download also depends on
        // speech_settings_from adding one.
        return speech::speech_settings_from(json { { "whisperModelBaseUrl", http().base() + "/models" } }.dump());
    });
    EXPECT_EQ(table.prepare("download_whisper_model", { { "modelName", "good" } })->runs, Runs::Async);
    // Although the command is registered as Async, this call returns its final answer, so both
    // events have been sent when they are counted.
    EXPECT_EQ(table.call("download_whisper_model", { { "modelName", "good" } }),
              CommandResult((store / "ggml-good.bin").string()));
    ASSERT_EQ(events.events().size(), 2u) << "every window hears that a download began and ended";
    // The target "*" stands for all windows. Beginning and end send the same event; a window has
    // to list the models to learn which it was.
    for (const auto& event : events.events())
        EXPECT_EQ(event.target + " " + event.name + " " + event.payload, "* whisper-model-download good");
    // Still three: the downloaded "good" is not a supported model, so it does not appear in the
    // list.
    EXPECT_EQ(json::parse(table.call("list_whisper_models", json::object())->get<std::string>()).size(), 3u);
    // A command that succeeds without a value answers null.
    EXPECT_EQ(table.call("delete_whisper_model", { { "modelName", "good" } }), CommandResult(nullptr));
    EXPECT_FALSE(fs::exists(store / "ggml-good.bin"));
}

TEST(SpeechSettings, AddressesFromTheSettingsDocumentOrThePublicDefaults)
{
    auto defaults = speech::speech_settings_from("");
    EXPECT_EQ(defaults.openai_base_url, "https://api.openai.com");
    EXPECT_EQ(defaults.model_base_url, "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/");
    // One value is empty and the other has the wrong type; neither keeps the document from being
    // read.
    EXPECT_EQ(speech::speech_settings_from(R"({"whisperApiBaseUrl":"","whisperModelBaseUrl":7})").openai_base_url,
              "https://api.openai.com");
    auto custom = speech::speech_settings_from(
        R"({"whisperApiBaseUrl":"http://proxy:8080","whisperModelBaseUrl":"https://mirror/models"})");
    EXPECT_EQ(custom.openai_base_url, "http://proxy:8080");
    // Only the model address gains a slash; the API address stays as it was given.
    EXPECT_EQ(custom.model_base_url, "https://mirror/models/");
}
