/*
 * Checks how a folder path is turned into the names of its conversation folder, and how the right
 * conversation is picked from the files there. The fixture builds a temporary projects folder and
 * writes small conversation files with chosen modification times. The searches then run on it with
 * a start time and a set of ids already taken.
 */
#include "session/agent_sessions.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace bw::session;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Each test gets a new projects folder, removed with all it holds afterwards.
class ClaudeConversations : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "bw-claude-XXXXXX").string();
        // mkdtemp writes the final name into the pattern, so it needs a string it may change.
        projects = ::mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(projects); }

    // A conversation file as Claude Code writes it: JSON lines naming the folder it runs in.
    void conversation(const std::string& folder_name, const std::string& id, const std::string& cwd,
                      std::chrono::system_clock::time_point written)
    {
        fs::create_directories(projects / folder_name);
        fs::path file = projects / folder_name / (id + ".jsonl");
        // The stream is a temporary that closes at the end of this statement; a later flush would
        // overwrite the time set below.
        std::ofstream(file) << R"({"type":"summary","summary":"x"})"
                            << "\n"
                            << R"({"parentUuid":null,"cwd":)" << '"' << cwd << '"' << R"(,"sessionId":")" << id
                            << R"(","type":"user"})"
                            << "\n";
        auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch()).count();
        // Access and modification time get the same value, split into whole seconds and the
        // nanoseconds left over.
        timespec times[2] = { { since_epoch / 1'000'000'000, since_epoch % 1'000'000'000 },
                              { since_epoch / 1'000'000'000, since_epoch % 1'000'000'000 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }

    fs::path projects;
};

const std::string a = "11111111-1111-4111-8111-111111111111";
const std::string b = "22222222-2222-4222-8222-222222222222";
const std::string c = "33333333-3333-4333-8333-333333333333";

}

TEST(ClaudeFolderNames, BothSpellingsOfAFolder)
{
    EXPECT_EQ(claude_folder_names("/home/u/shop"), (std::vector<std::string> { "-home-u-shop" }));
    EXPECT_EQ(claude_folder_names("/home/u/my.app"), (std::vector<std::string> { "-home-u-my-app" }));
    // One spelling turns the underscore and the space into dashes, the other keeps them. Where
    // both come out the same, as above, the name is listed once.
    EXPECT_EQ(claude_folder_names("/home/u/my_app v2"),
              (std::vector<std::string> { "-home-u-my-app-v2", "-home-u-my_app v2" }));
}

TEST_F(ClaudeConversations, TheNewestOfThisFolderSinceTheAgentStarted)
{
    auto started = std::chrono::system_clock::now() - 60s;
    std::string folder = "/home/u/shop.app";
    conversation("-home-u-shop-app", a, folder, started - 1h); // an older conversation
    EXPECT_EQ(find_claude_conversation(projects, folder, started, {}), std::nullopt);
    conversation("-home-u-shop-app", b, folder, started + 5s);
    conversation("-home-u-shop-app", c, folder, started + 20s);
    // The newest file of all, but its name is no conversation id, so c at 20 seconds is still the
    // answer.
    conversation("-home-u-shop-app", "not-a-conversation-id", folder, started + 30s);
    EXPECT_EQ(find_claude_conversation(projects, folder, started, {}), c);
    // Another tab has that one: the next newest.
    EXPECT_EQ(find_claude_conversation(projects, folder, started, { c }), b);
    EXPECT_EQ(find_claude_conversation(projects, folder, started, { b, c }), std::nullopt);
    // A file in the folder that names another folder (two paths may share a spelling) is not it.
    EXPECT_EQ(find_claude_conversation(projects, "/home/u/shop/app", started, {}), std::nullopt);
    // A projects folder that does not exist is an empty answer, not an error.
    EXPECT_EQ(find_claude_conversation(projects / "missing", folder, started, {}), std::nullopt);
}

TEST_F(ClaudeConversations, AFifoInTheFolderHoldsNothingUp)
{
    auto started = std::chrono::system_clock::now() - 60s;
    fs::create_directories(projects / "-p");
    // Opening a fifo to read blocks until someone writes, so a search that opened it would hang
    // here. It is also newer than b: made now, about 60 seconds after the start, against one
    // second.
    ASSERT_EQ(::mkfifo((projects / "-p" / (a + ".jsonl")).c_str(), 0600), 0);
    conversation("-p", b, "/p", started + 1s);
    EXPECT_EQ(find_claude_conversation(projects, "/p", started, {}), b);
}
