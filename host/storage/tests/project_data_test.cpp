#include "storage/project_data.h"

#include "../../core/tests/fakes.h"
#include "common/atomic_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace bw;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class ProjectData : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("bw-project-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        storage::register_project_data_commands(table, events);
    }
    void TearDown() override
    {
        ::chmod(root.c_str(), 0755);
        fs::remove_all(root);
    }
    std::string project(const std::string& name = "proj") const { return (root / name).string(); }

    fs::path root;
    fakes::FakeEventSink events;
    CommandTable table;
};

}

TEST_F(ProjectData, LoadWithoutDataFolderAnswersNullAndCreatesNothing)
{
    EXPECT_EQ(table.call("load_project_data", { { "projectPath", project() } }), json("null"));
    EXPECT_FALSE(fs::exists(root / "proj"));
}

TEST_F(ProjectData, SaveCreatesFolderWritesBytesAndAnnouncesExactPath)
{
    std::string path = project() + "/"; // the form is passed through as given
    std::string doc = "{\n  \"phases\": [],\n  \"name\": \"Grüße\"\n}";
    ASSERT_EQ(table.call("save_project_data", { { "projectPath", path }, { "data", doc } }), json(nullptr));
    EXPECT_EQ(*read_whole_file(root / "proj/.brindlewick/project.json"), doc);
    EXPECT_FALSE(fs::exists(root / "proj/.brindlewick/CLAUDE.md"));
    EXPECT_EQ(events.events(), (std::vector<fakes::RecordedEvent> { { "*", "project-data-changed", path } }));
    EXPECT_EQ(table.call("load_project_data", { { "projectPath", path } }), json(doc));

    // Text that is not JSON is stored and returned unchanged; no temporary files stay behind.
    ASSERT_TRUE(table.call("save_project_data", { { "projectPath", path }, { "data", "not json {" } }));
    EXPECT_EQ(table.call("load_project_data", { { "projectPath", path } }), json("not json {"));
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "proj/.brindlewick"), fs::directory_iterator()), 1);
}

TEST_F(ProjectData, InitWritesInstructionsOnceAndKeepsUserEdits)
{
    ASSERT_EQ(table.call("init_project_dir", { { "projectPath", project() } }), json(nullptr));
    auto text = read_whole_file(root / "proj/.brindlewick/CLAUDE.md");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 462u);
    EXPECT_EQ(*text, storage::agent_instructions);
    EXPECT_FALSE(fs::exists(root / "proj/.brindlewick/project.json"));

    std::ofstream(root / "proj/.brindlewick/CLAUDE.md") << "mine";
    ASSERT_TRUE(table.call("init_project_dir", { { "projectPath", project() } }));
    ASSERT_TRUE(table.call("init_project_dir", { { "projectPath", project() } }));
    EXPECT_EQ(*read_whole_file(root / "proj/.brindlewick/CLAUDE.md"), "mine");
    EXPECT_TRUE(events.events().empty());
}

TEST_F(ProjectData, FolderThatCannotBeCreatedGivesOsErrorAndNoEvent)
{
    std::ofstream(root / "file") << "x";
    std::string under_file = (root / "file" / "proj").string();
    for (const char* command : { "init_project_dir", "save_project_data" }) {
        auto r = table.call(command, { { "projectPath", under_file }, { "data", "{}" } });
        ASSERT_FALSE(r) << command;
        EXPECT_EQ(r.error(), "Not a directory (os error 20)");
    }
    EXPECT_TRUE(events.events().empty());
}

TEST_F(ProjectData, UnreadableOrNonUtf8FileIsAnError)
{
    ASSERT_TRUE(table.call("save_project_data", { { "projectPath", project() }, { "data", "{}" } }));
    std::ofstream(root / "proj/.brindlewick/project.json", std::ios::binary) << "{\"a\":\"\xff\"}";
    auto r = table.call("load_project_data", { { "projectPath", project() } });
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("UTF-8"), std::string::npos);

    if (::geteuid() != 0) {
        ::chmod((root / "proj/.brindlewick/project.json").c_str(), 0);
        r = table.call("load_project_data", { { "projectPath", project() } });
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Permission denied (os error 13)");
    }
}

TEST_F(ProjectData, SaveKeepsModeOfExistingFile)
{
    ASSERT_TRUE(table.call("save_project_data", { { "projectPath", project() }, { "data", "{}" } }));
    fs::path file = root / "proj/.brindlewick/project.json";
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(table.call("save_project_data", { { "projectPath", project() }, { "data", "{\"x\":1}" } }));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}
