/*
 * Checks where the speech programs and models are searched for, and in which order, using a small
 * tree of one-byte files. Where files are added one by one, the next answer shows whether the
 * newcomer outranks those already there, so the order of the touch calls matters. The executable
 * itself is never created; its path only tells the search where to start.
 */
#include "speech/locate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using namespace bw;
namespace fs = std::filesystem;

namespace {

class Locate : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("bw-locate-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The process id and test name keep parallel tests apart; this clears what an earlier run
        // with the same id may have left.
        fs::remove_all(root);
        fs::create_directories(root / "repo/build/bin");
        exe = root / "repo/build/bin/brindlewick";
    }
    void TearDown() override { fs::remove_all(root); }

    // Files made here have no execute permission, a difference the test of the search path relies
    // on.
    void touch(const fs::path& path)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }

    fs::path root;
    fs::path exe;
};

}

TEST_F(Locate, VoxtrelBesideTheExecutableThenInTheDevelopmentLayout)
{
    EXPECT_EQ(speech::find_voxtrel(exe).error(), "voxtrel binary not found");
    // A neighbour that must not be taken for the program, whose own name carries a target suffix
    // in this folder.
    touch(root / "repo/host/binaries/README");
    touch(root / "repo/host/binaries/voxtrel-x86_64-unknown-linux-gnu");
    EXPECT_EQ(*speech::find_voxtrel(exe), root / "repo/host/binaries/voxtrel-x86_64-unknown-linux-gnu");
    touch(root / "repo/build/bin/voxtrel");
    EXPECT_EQ(*speech::find_voxtrel(exe), root / "repo/build/bin/voxtrel");
    // A bare file name has an empty parent path, so there is no folder to start from.
    EXPECT_EQ(speech::find_voxtrel("brindlewick").error(), "no parent directory");
}

TEST_F(Locate, WhisperCliBesideTheExecutableThenTheNearestDevelopmentBuild)
{
    // The second argument is the search path; left empty, only the app's own places can answer.
    // The files touched below are not executable, and are accepted there all the same.
    auto find = [&] { return speech::find_whisper_cli(exe, ""); };
    EXPECT_EQ(find().error(), "whisper-cli binary not found");
    // This build lies one level above the checkout. It is found while nothing nearer exists, then
    // loses to the one inside repo.
    touch(root / "host/whisper-cpp/build/bin/whisper-cli");
    EXPECT_EQ(*find(), root / "host/whisper-cpp/build/bin/whisper-cli");
    touch(root / "repo/host/whisper-cpp/build/bin/whisper-cli");
    EXPECT_EQ(*find(), root / "repo/host/whisper-cpp/build/bin/whisper-cli");
    touch(root / "repo/build/bin/whisper-cli");
    EXPECT_EQ(*find(), root / "repo/build/bin/whisper-cli");
}

TEST_F(Locate, WhisperCliOnThePathAfterTheAppsOwnPlacesOnlyAsAnExecutableFileInAnAbsoluteFolder)
{
    // Two decoys, a folder with the right name and a file that cannot be executed, followed by two
    // real candidates.
    fs::create_directories(root / "folder/whisper-cli");
    touch(root / "plain/whisper-cli");
    touch(root / "tool/whisper-cli");
    fs::permissions(root / "tool/whisper-cli", fs::perms(0755));
    touch(root / "other/whisper-cli");
    fs::permissions(root / "other/whisper-cli", fs::perms(0755));
    // relative_tool names the same folder as tool, so only the form of the entry can be the reason
    // it is passed over.
    const std::string folder = (root / "folder").string(), plain = (root / "plain").string(),
                      tool = (root / "tool").string(), other = (root / "other").string(),
                      relative_tool = fs::relative(root / "tool").string();
    const std::string not_found = "whisper-cli binary not found";

    struct Case {
        std::string path;
        std::optional<std::string> found;
    };
    // The fourth path leads through empty and relative entries and both decoys before it reaches
    // tool, which wins over the later other. The last case puts other first, showing that the
    // path's order decides.
    const Case cases[] = {
        { folder + ":" + plain, std::nullopt },
        { "", std::nullopt },
        { relative_tool, std::nullopt },
        { ":" + relative_tool + ":" + folder + "::" + plain + ":" + tool + ":" + other, tool },
        { other + ":" + tool, other },
    };
    for (const auto& c : cases) {
        auto found = speech::find_whisper_cli(exe, c.path);
        if (c.found)
            EXPECT_EQ(found.value_or(""), fs::path(*c.found) / "whisper-cli") << c.path;
        else
            EXPECT_EQ(found ? std::string("found ") + found->string() : found.error(), not_found) << c.path;
    }

    // With tool still on the path, a development build outranks it, and the executable's own
    // folder outranks both.
    touch(root / "repo/host/whisper-cpp/build/bin/whisper-cli");
    EXPECT_EQ(*speech::find_whisper_cli(exe, tool), root / "repo/host/whisper-cpp/build/bin/whisper-cli");
    touch(root / "repo/build/bin/whisper-cli");
    EXPECT_EQ(*speech::find_whisper_cli(exe, tool), root / "repo/build/bin/whisper-cli");
}

TEST_F(Locate, ModelFromTheStoreFirstWithTheBaseModelStandingInOnlyInDevelopmentPlaces)
{
    fs::path store = root / "store";
    fs::path models = root / "repo/host/whisper-cpp/models";
    const std::string missing_small = "whisper model ggml-small.bin not found. Download it in Settings → Voice.";

    EXPECT_EQ(speech::find_whisper_model(exe, store, "small").error(), missing_small);
    touch(store / "ggml-base.bin");
    EXPECT_EQ(speech::find_whisper_model(exe, store, "small").error(), missing_small)
        << "the store's base model never stands in";
    EXPECT_EQ(*speech::find_whisper_model(exe, store, "base"), store / "ggml-base.bin");

    // A base model in a development folder may replace the missing small one, unlike the base
    // model in the store.
    touch(models / "ggml-base.bin");
    EXPECT_EQ(*speech::find_whisper_model(exe, store, "small"), models / "ggml-base.bin");
    touch(models / "ggml-small.bin");
    EXPECT_EQ(*speech::find_whisper_model(exe, store, "small"), models / "ggml-small.bin");
    // The executable's folder wins with only a base model, although models holds the requested
    // small one: the place counts before the name.
    touch(root / "repo/build/bin/ggml-base.bin");
    EXPECT_EQ(*speech::find_whisper_model(exe, store, "small"), root / "repo/build/bin/ggml-base.bin");
    touch(store / "ggml-small.bin");
    EXPECT_EQ(*speech::find_whisper_model(exe, store, "small"), store / "ggml-small.bin");
    // Without a store its small model is out of reach, so the answer is again the base model
    // beside the executable.
    EXPECT_EQ(*speech::find_whisper_model(exe, std::nullopt, "small"), root / "repo/build/bin/ggml-base.bin");
}
