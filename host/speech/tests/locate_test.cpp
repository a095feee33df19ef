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
        fs::remove_all(root);
        fs::create_directories(root / "repo/build/bin");
        exe = root / "repo/build/bin/brindlewick";
    }
    void TearDown() override { fs::remove_all(root); }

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
    touch(root / "repo/host/binaries/README");
    touch(root / "repo/host/binaries/voxtrel-x86_64-unknown-linux-gnu");
    EXPECT_EQ(*speech::find_voxtrel(exe), root / "repo/host/binaries/voxtrel-x86_64-unknown-linux-gnu");
    touch(root / "repo/build/bin/voxtrel");
    EXPECT_EQ(*speech::find_voxtrel(exe), root / "repo/build/bin/voxtrel");
    EXPECT_EQ(speech::find_voxtrel("brindlewick").error(), "no parent directory");
}

TEST_F(Locate, WhisperCliBesideTheExecutableThenTheNearestDevelopmentBuild)
{
    EXPECT_EQ(speech::find_whisper_cli(exe).error(), "whisper-cli binary not found");
    touch(root / "host/whisper-cpp/build/bin/whisper-cli");
    EXPECT_EQ(*speech::find_whisper_cli(exe), root / "host/whisper-cpp/build/bin/whisper-cli");
    touch(root / "repo/host/whisper-cpp/build/bin/whisper-cli");
    EXPECT_EQ(*speech::find_whisper_cli(exe), root / "repo/host/whisper-cpp/build/bin/whisper-cli");
    touch(root / "repo/build/bin/whisper-cli");
    EXPECT_EQ(*speech::find_whisper_cli(exe), root / "repo/build/bin/whisper-cli");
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

    touch(models / "ggml-base.bin");
    EXPECT_EQ(*speech::find_whisper_model(exe, store, "small"), models / "ggml-base.bin");
    touch(models / "ggml-small.bin");
    EXPECT_EQ(*speech::find_whisper_model(exe, store, "small"), models / "ggml-small.bin");
    touch(root / "repo/build/bin/ggml-base.bin");
    EXPECT_EQ(*speech::find_whisper_model(exe, store, "small"), root / "repo/build/bin/ggml-base.bin");
    touch(store / "ggml-small.bin");
    EXPECT_EQ(*speech::find_whisper_model(exe, store, "small"), store / "ggml-small.bin");
    EXPECT_EQ(*speech::find_whisper_model(exe, std::nullopt, "small"), root / "repo/build/bin/ggml-base.bin");
}
