/*
 * Runs the project data commands through a command table on real folders under the temporary
 * directory, and compares the answer, the file on disk and the recorded events. The base fixture
 * registers the commands without a watcher. The derived one adds a second table with a watcher
 * that reports to its own sink. Its tests load or save first, then replace the file behind the
 * commands' back and wait, with a deadline, for the announcement.
 */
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
        // The process id and the test name keep test processes that run side by side in separate
        // folders. A folder left by an earlier run under the same name is cleared before use.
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
    // Only builds the path and creates nothing, so a test can name a project that does not exist
    // yet.
    std::string project(const std::string& name = "proj") const { return (root / name).string(); }

    fs::path root;
    fakes::FakeEventSink events;
    CommandTable table;
};

}

TEST_F(ProjectData, LoadWithoutDataFolderAnswersNullAndCreatesNothing)
{
    // The answer for a missing file is the string "null", not a JSON null; a successful save
    // answers with a real JSON null.
    EXPECT_EQ(table.call("load_project_data", { { "projectPath", project() } }), json("null"));
    EXPECT_FALSE(fs::exists(root / "proj"));
}

TEST_F(ProjectData, SaveCreatesFolderWritesBytesAndAnnouncesExactPath)
{
    std::string path = project() + "/"; // the form is passed through as given
    // Line breaks, indentation and non-ASCII letters would reveal a save that parsed the text and
    // wrote it out again.
    std::string doc = "{\n  \"phases\": [],\n  \"name\": \"Grüße\"\n}";
    ASSERT_EQ(table.call("save_project_data", { { "projectPath", path }, { "data", doc } }), json(nullptr));
    EXPECT_EQ(*read_whole_file(root / "proj/.brindlewick/project.json"), doc);
    EXPECT_FALSE(fs::exists(root / "proj/.brindlewick/CLAUDE.md"));
    // One save gives exactly one event, and its payload keeps the trailing slash of the argument.
    EXPECT_EQ(events.events(), (std::vector<fakes::RecordedEvent> { { "*", "project-data-changed", path } }));
    EXPECT_EQ(table.call("load_project_data", { { "projectPath", path } }), json(doc));

    // Text that is not JSON is stored and returned unchanged; no temporary files stay behind.
    ASSERT_TRUE(table.call("save_project_data", { { "projectPath", path }, { "data", "not json {" } }));
    EXPECT_EQ(table.call("load_project_data", { { "projectPath", path } }), json("not json {"));
    // The only entry allowed in the folder is project.json itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "proj/.brindlewick"), fs::directory_iterator()), 1);
}

TEST_F(ProjectData, InitWritesInstructionsOnceAndKeepsUserEdits)
{
    ASSERT_EQ(table.call("init_project_dir", { { "projectPath", project() } }), json(nullptr));
    auto text = read_whole_file(root / "proj/.brindlewick/CLAUDE.md");
    ASSERT_TRUE(text);
    // The length is checked on its own because the comparison with the constant would still pass
    // if the constant itself were changed.
    EXPECT_EQ(text->size(), 462u);
    EXPECT_EQ(*text, storage::agent_instructions);
    EXPECT_FALSE(fs::exists(root / "proj/.brindlewick/project.json"));

    // Opening the stream cuts the file, so it now holds these four bytes only, and neither of the
    // two later calls may bring the instructions back.
    std::ofstream(root / "proj/.brindlewick/CLAUDE.md") << "mine";
    ASSERT_TRUE(table.call("init_project_dir", { { "projectPath", project() } }));
    ASSERT_TRUE(table.call("init_project_dir", { { "projectPath", project() } }));
    EXPECT_EQ(*read_whole_file(root / "proj/.brindlewick/CLAUDE.md"), "mine");
    EXPECT_TRUE(events.events().empty());
}

TEST_F(ProjectData, FolderThatCannotBeCreatedGivesOsErrorAndNoEvent)
{
    // A regular file stands where a parent folder is needed, so creating the project folder fails
    // with ENOTDIR, number 20.
    std::ofstream(root / "file") << "x";
    std::string under_file = (root / "file" / "proj").string();
    for (const char* command : { "init_project_dir", "save_project_data" }) {
        // Both commands get the same arguments; the `data` that init_project_dir has no use for
        // does not change its error.
        auto r = table.call(command, { { "projectPath", under_file }, { "data", "{}" } });
        ASSERT_FALSE(r) << command;
        EXPECT_EQ(r.error(), "Not a directory (os error 20)");
    }
    EXPECT_TRUE(events.events().empty());
}

TEST_F(ProjectData, UnreadableOrNonUtf8FileIsAnError)
{
    // This save is here to create the folder, so that the raw write below has a place to go.
    ASSERT_TRUE(table.call("save_project_data", { { "projectPath", project() }, { "data", "{}" } }));
    // The byte 0xff occurs nowhere in valid UTF-8, so the text cannot be handed back as a JSON
    // string.
    std::ofstream(root / "proj/.brindlewick/project.json", std::ios::binary) << "{\"a\":\"\xff\"}";
    auto r = table.call("load_project_data", { { "projectPath", project() } });
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("UTF-8"), std::string::npos);

    // Root reads files whatever their mode bits say, so the permission error can be expected only
    // for other users.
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
    struct stat st { };
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // st_mode also holds the file type, and the mask leaves the permission bits. 0640 differs from
    // the 0644 that a new file usually gets, so it shows that the mode was carried over.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A file its owner made read-only is not replaced, and no window hears of a save.
    ::chmod(file.c_str(), 0444);
    // Renaming a new file over this one would need write permission on the folder only, so the
    // refusal has to come from looking at the file's own mode.
    auto refused = table.call("save_project_data", { { "projectPath", project() }, { "data", "{\"x\":2}" } });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Permission denied (os error 13)");
    EXPECT_EQ(*read_whole_file(file), "{\"x\":1}");
    // The two events belong to the two saves that succeeded before the file became read-only.
    EXPECT_EQ(events.events().size(), 2u);

    // A project.json kept elsewhere through a link stays a link.
    ::chmod(file.c_str(), 0644);
    // The file moves out of the project and a link takes its place. The save must write through
    // the link: a plain rename onto `file` would replace the link and leave the kept file with its
    // old text.
    fs::rename(file, root / "kept-elsewhere.json");
    fs::create_symlink(root / "kept-elsewhere.json", file);
    ASSERT_TRUE(table.call("save_project_data", { { "projectPath", project() }, { "data", "{\"x\":3}" } }));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(*read_whole_file(root / "kept-elsewhere.json"), "{\"x\":3}");
}

TEST_F(ProjectData, SaveWithExpectedTextIsRefusedWhenTheFileChanged)
{
    std::string path = project();
    // "null" stands for "no file yet", as load_project_data answers.
    ASSERT_EQ(table.call("save_project_data",
                         { { "projectPath", path }, { "data", "{\"v\":1}" }, { "expectedData", "null" } }),
              json(nullptr));
    // The expected text is exactly what the previous save wrote, so this save goes through.
    ASSERT_TRUE(table.call("save_project_data",
                           { { "projectPath", path }, { "data", "{\"v\":2}" }, { "expectedData", "{\"v\":1}" } }));

    // Written past the commands, as another program would do it, so the text from the last save is
    // now out of date.
    std::ofstream(root / "proj/.brindlewick/project.json") << "{\"v\":\"agent\"}";
    // Both expectations are stale: the first is the last saved text, the second claims that there
    // is no file. Neither may overwrite the outside text.
    for (const char* expected : { "{\"v\":2}", "null" }) {
        auto refused = table.call("save_project_data",
                                  { { "projectPath", path }, { "data", "{\"v\":3}" }, { "expectedData", expected } });
        ASSERT_FALSE(refused) << expected;
        EXPECT_EQ(refused.error(), storage::changed_on_disk_error);
    }
    EXPECT_EQ(*read_whole_file(root / "proj/.brindlewick/project.json"), "{\"v\":\"agent\"}");
    EXPECT_EQ(events.events().size(), 2u); // the two successful saves only

    // A file that cannot be read is never replaced by a save that expects something.
    std::ofstream(root / "proj/.brindlewick/project.json", std::ios::binary) << "\xff";
    // "null" is expected on purpose: a failed read must not be taken for a missing file, or the
    // save would replace content that nobody has seen.
    auto unreadable =
        table.call("save_project_data", { { "projectPath", path }, { "data", "{}" }, { "expectedData", "null" } });
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(*read_whole_file(root / "proj/.brindlewick/project.json"), "\xff");
}

TEST_F(ProjectData, BackupKeepsTheBytesUnderANewNameEachTime)
{
    auto missing = table.call("backup_project_data", { { "projectPath", project() } });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    fs::create_directories(root / "proj/.brindlewick");
    // These bytes are neither complete JSON nor valid UTF-8, so the backup has to copy them
    // without parsing or decoding.
    std::string broken = "{\"items\": [\xff";
    std::ofstream(root / "proj/.brindlewick/project.json", std::ios::binary) << broken;
    auto first = table.call("backup_project_data", { { "projectPath", project() } });
    // The second backup follows at once, so a name made from the time in whole seconds alone could
    // clash with the first.
    auto second = table.call("backup_project_data", { { "projectPath", project() } });
    ASSERT_TRUE(first && second);
    // The answers are bare file names, which is why they are joined to the data folder below.
    std::string a = first->get<std::string>(), b = second->get<std::string>();
    EXPECT_NE(a, b);
    for (const std::string& name : { a, b }) {
        EXPECT_TRUE(name.starts_with("project.backup-") && name.ends_with(".json")) << name;
        EXPECT_EQ(*read_whole_file(root / "proj/.brindlewick" / name), broken);
    }
    // A backup copies the file; the original stays where it was.
    EXPECT_EQ(*read_whole_file(root / "proj/.brindlewick/project.json"), broken);
}

namespace {

// Commands with a watcher, whose announcements go to their own sink so that a test can tell them
// from the announcements of the saves.
class WatchedProjectData : public ProjectData {
protected:
    void SetUp() override
    {
        ProjectData::SetUp();
        auto created = storage::create_project_data_watcher(outside);
        // After a fatal failure in SetUp googletest skips the test body, so no test runs with a
        // null watcher. TearDown still runs, and resetting an empty pointer does nothing.
        ASSERT_TRUE(created) << created.error();
        watcher = std::move(*created);
        storage::register_project_data_commands(watched, events, watcher.get());
    }
    void TearDown() override
    {
        // The watcher ends before the folders are removed, so their removal is not reported.
        // `watched` was given the raw pointer, so no command may be called through it after this.
        watcher.reset();
        ProjectData::TearDown();
    }
    // Replaces the file whole, as another program that writes through a temporary file does.
    void outside_write(const std::string& project_path, const std::string& text)
    {
        // The data folder must exist already, as nothing is created here; the tests save or load
        // the project first.
        fs::path dir = storage::brindlewick_dir(project_path);
        std::ofstream(dir / "incoming") << text;
        // A rename within one folder swaps the file in a single step, so a reader finds the old
        // text or the new one, not a half-written file.
        fs::rename(dir / "incoming", dir / "project.json");
    }
    std::vector<std::string> announced()
    {
        std::vector<std::string> paths;
        for (const auto& event : outside.events())
            paths.push_back(event.payload);
        return paths;
    }

    // Declared before `watcher`, which reports to it, so the sink is destroyed last of the two.
    fakes::FakeEventSink outside;
    std::unique_ptr<FileWatcher> watcher;
    CommandTable watched;
};

}

TEST_F(WatchedProjectData, AnnouncesOutsideChangesButNotItsOwnSaves)
{
    // One path ends in a slash and the other does not, to show that each is announced in the form
    // the command was given.
    std::string path = project() + "/", other = project("other");
    ASSERT_TRUE(watched.call("save_project_data", { { "projectPath", path }, { "data", "{\"v\":1}" } }));
    ASSERT_TRUE(watched.call("save_project_data", { { "projectPath", other }, { "data", "{}" } }));
    // Nothing has been loaded yet, so the save alone must have been enough to have the project
    // watched.
    outside_write(path, "{\"v\":\"agent\"}");
    // This wait has to come before the load. If the load recorded the new text first, the change
    // could count as known and might not be announced.
    ASSERT_TRUE(outside.wait_for_events(1, std::chrono::seconds(10)));

    // The load records what it read, so the same text written again is no change; neither is a save.
    // Changes are handled in order: once the other project's change is announced, these were seen.
    ASSERT_EQ(watched.call("load_project_data", { { "projectPath", path } }), json("{\"v\":\"agent\"}"));
    outside_write(path, "{\"v\":\"agent\"}");
    ASSERT_TRUE(watched.call("save_project_data", { { "projectPath", path }, { "data", "{\"v\":2}" } }));
    outside_write(other, "{\"x\":1}");
    ASSERT_TRUE(outside.wait_for_events(2, std::chrono::seconds(10)));
    // An announcement for the repeated text or for the save would stand between these two entries
    // and break the comparison.
    EXPECT_EQ(announced(), (std::vector<std::string> { path, other }));
    EXPECT_EQ(events.events().size(), 3u); // one per save, from the saves themselves
}

TEST_F(WatchedProjectData, ProjectWithoutDataFolderIsWatchedFromItsFirstSave)
{
    // The load finds no folder to watch and must not create one.
    ASSERT_EQ(watched.call("load_project_data", { { "projectPath", project() } }), json("null"));
    EXPECT_FALSE(fs::exists(root / "proj"));
    ASSERT_TRUE(watched.call("save_project_data", { { "projectPath", project() }, { "data", "{}" } }));
    outside_write(project(), "{\"items\":[]}");
    ASSERT_TRUE(outside.wait_for_events(1, std::chrono::seconds(10)));
    // The single entry shows that the outside write was noticed and that the save which created
    // the folder was not reported.
    EXPECT_EQ(announced(), std::vector<std::string> { project() });
}
