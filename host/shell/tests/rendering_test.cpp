/*
 * Checks the compositing choice against a made-up device folder and a made-up environment, so the
 * machine's real GPU and variables play no part. Each fixture test starts with an empty dri
 * folder, adds plain files as device nodes and passes its variables as a map. Plain files will do
 * because the code under test looks only at names and access rights.
 */
#include "shell/rendering.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

using namespace bw::shell;
namespace fs = std::filesystem;

namespace {

// A device folder of its own: an empty dri folder, or one with a card node only, or a render node.
class DeviceFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        dev = fs::temp_directory_path() / ("bw-dev-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dev / "dri");
    }
    void TearDown() override { fs::remove_all(dev); }

    void add(const std::string& name, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write)
    {
        // The temporary stream is closed at the end of this statement, so the file exists before
        // its permissions are set.
        std::ofstream(dev / name).put('\0');
        fs::permissions(dev / name, perms);
    }

    Compositing choose(std::map<std::string, std::string> env = {})
    {
        return choose_compositing(
            [&](const char* name) {
                auto found = env.find(name);
                // The pointer leads into `env`, which outlives the call that uses it.
                return found == env.end() ? nullptr : found->second.c_str();
            },
            dev.string());
    }

    fs::path dev;
};

}

TEST_F(DeviceFolder, TurnsCompositingOffOnlyWhereNoGpuMayBeOpened)
{
    EXPECT_EQ(choose(), Compositing::Off);
    add("dri/card0");
    EXPECT_EQ(choose(), Compositing::Off) << "a display controller without a render node draws nothing";
    add("dri/renderD128");
    EXPECT_EQ(choose(), Compositing::Default);
}

TEST_F(DeviceFolder, CountsOnlyDevicesThisUserMayOpen)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may open any file";
    // Read access alone is not enough: the node must open for reading and writing.
    add("dri/renderD128", fs::perms::owner_read);
    EXPECT_EQ(choose(), Compositing::Off);
}

TEST_F(DeviceFolder, TakesAnNvidiaDeviceForAGpu)
{
    add("nvidiactl");
    EXPECT_EQ(choose(), Compositing::Default);
}

TEST_F(DeviceFolder, FollowsTheUsersChoiceAndLeavesWebKitsOwnVariablesToWebKit)
{
    add("dri/renderD128");
    EXPECT_EQ(choose({ { "LIBGL_ALWAYS_SOFTWARE", "1" } }), Compositing::Off);
    // The value "0" counts as not set, so the render node decides.
    EXPECT_EQ(choose({ { "LIBGL_ALWAYS_SOFTWARE", "0" } }), Compositing::Default);
    EXPECT_EQ(choose({ { "BRINDLEWICK_COMPOSITING", "off" } }), Compositing::Off);
    // Without the node the device check alone would give Off, so a Default below can only come
    // from a variable.
    fs::remove(dev / "dri/renderD128");
    EXPECT_EQ(choose({ { "BRINDLEWICK_COMPOSITING", "on" } }), Compositing::Default);
    EXPECT_EQ(choose({ { "BRINDLEWICK_COMPOSITING", "maybe" } }), Compositing::Off)
        << "an unknown value decides nothing";
    for (const char* name :
         { "WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_FORCE_COMPOSITING_MODE", "WEBKIT_SKIA_ENABLE_CPU_RENDERING" })
        EXPECT_EQ(choose({ { name, "1" } }), Compositing::Default) << name;
}

TEST(Compositing, MissingDeviceFolderMeansSoftware)
{
    EXPECT_EQ(choose_compositing([](const char*) -> const char* { return nullptr; }, "/nonexistent-bw-dev"),
              Compositing::Off);
}
