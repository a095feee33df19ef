// Folders cloned from anywhere may hold FIFOs, links to devices or to files outside the project, and
// huge files where the host expects small ones. Every command answers at once, with a clear error
// or by leaving the file out, and the next command still runs.
#include "../../core/tests/fakes.h"
#include "common/atomic_file.h"
#include "common/safe_read.h"
#include "fake_secret_store.h"
#include "storage/app_settings.h"
#include "storage/file_commands.h"
#include "storage/project_data.h"
#include "storage/tech_stack.h"
#include "storage/zephra_status.h"
#include "temp_home.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace bw;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class HostileFiles : public test_support::TempHomeTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, since the project folder below is made under the inherited
        // `root`.
        TempHomeTest::SetUp();
        storage::register_project_data_commands(table, events);
        storage::register_file_commands(table);
        storage::register_tech_stack_commands(table);
        storage::register_zephra_status_commands(table);
        storage::register_settings_commands(table, secrets);
        project = root / "proj";
        fs::create_directories(project / ".brindlewick");
    }

    // A call that hangs would hang the test run; it is given a generous deadline instead, after which
    // the test process ends, since the stuck thread cannot be taken back.
    CommandResult call(const std::string& name, const json& arguments)
    {
        // The lambda borrows the arguments and the fixture by reference. This holds because the
        // function returns only once the task has finished, and otherwise ends the process.
        std::packaged_task<CommandResult()> task([&] { return table.call(name, arguments); });
        auto answer = task.get_future();
        // The thread is detached because joining a stuck call would wait for ever. std::async
        // would not help either: the destructor of its future waits for the task.
        std::thread(std::move(task)).detach();
        if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            std::fprintf(stderr, "%s did not answer: the host would hang\n", name.c_str());
            // _Exit runs no destructors or exit handlers, so the fixture is not torn down under
            // the thread that still uses it.
            std::_Exit(1);
        }
        return answer.get();
    }

    // Puts something hostile at `path`.
    void make(const std::string& kind, const fs::path& path)
    {
        // A failed ASSERT or FAIL in this helper leaves the helper only; the calling test runs on
        // with the failure recorded.
        fs::create_directories(path.parent_path());
        if (kind == "fifo")
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        else if (kind == "dev-zero")
            fs::create_symlink("/dev/zero", path);
        else if (kind == "folder")
            fs::create_directories(path);
        else if (kind == "huge") // sparse: takes no room on disk
            fs::resize_file((std::ofstream(path), path), 100u << 20);
        else
            FAIL() << kind;
    }

    // `events` and `secrets` are declared before `table`, so they are destroyed after it; the
    // commands registered in the table were handed both.
    fakes::FakeEventSink events;
    test_support::FakeSecretStore secrets;
    CommandTable table;
    fs::path project;
};

using FileCommands = HostileFiles;

// Builds the failed form of a result, so that one EXPECT_EQ compares both the fact of failure and
// its exact text.
CommandResult error(const std::string& text)
{
    return std::unexpected(text);
}

}

TEST_F(HostileFiles, DataFilesThatAreNotSmallRegularFilesGiveAClearErrorAndTheHostGoesOn)
{
    // Each round puts one kind at all three paths and clears them at the end, because mkfifo and
    // create_symlink fail on a path that is taken.
    for (const char* kind : { "fifo", "dev-zero", "folder", "huge" }) {
        SCOPED_TRACE(kind);
        fs::path data = project / ".brindlewick/project.json";
        fs::path settings = data_home / "com.moltar.brindlewick/settings.json";
        fs::path preview = root / "preview.pdf";
        make(kind, data);
        make(kind, settings);
        make(kind, preview);

        // Only the huge file is a regular file, so it alone is refused for its size. The link to
        // /dev/zero is judged by the device it leads to.
        std::string expected = std::string(kind) == "huge" ? " is larger than " : " is not a regular file";
        // Only the start of each error is compared, which leaves the limit named after "is larger
        // than" open. read_file_bytes adds a prefix of its own, so its path appears twice: for a
        // FIFO at P the text starts with "Failed to read P: P is not a regular file".
        struct Call {
            std::string name;
            json arguments;
            std::string error_start;
        } calls[] = {
            { "load_project_data", { { "projectPath", project.string() } }, data.string() + expected },
            { "save_project_data",
              { { "projectPath", project.string() }, { "data", "{}" }, { "expectedData", "null" } },
              data.string() + expected },
            { "load_app_settings", json::object(), settings.string() + expected },
            { "read_file_bytes",
              { { "path", preview.string() } },
              "Failed to read " + preview.string() + ": " + preview.string() + expected },
        };
        for (const Call& c : calls) {
            SCOPED_TRACE(c.name);
            auto r = call(c.name, c.arguments);
            // The error may be read only from a failed result, so an unexpected success has to end
            // the test here.
            ASSERT_FALSE(r);
            EXPECT_TRUE(r.error().starts_with(c.error_start)) << r.error();
        }
        // The host still answers, and nothing hostile was replaced by the refused save.
        EXPECT_TRUE(call("write_zephra_status", json::object()));
        // A save that went through would leave a regular file of 2 bytes, "{}". The huge file is
        // exactly 100 MiB, so it is not below the bound. The size is asked for regular files only,
        // as file_size throws for a folder or a FIFO.
        EXPECT_FALSE(fs::is_regular_file(data) && fs::file_size(data) < 100u << 20);
        // remove_all deletes a link itself and does not follow it, so /dev/zero is left alone.
        fs::remove_all(data);
        fs::remove_all(settings);
        fs::remove_all(preview);
    }
}

TEST_F(HostileFiles, ByteArraysStopAtTheirOwnLimit)
{
    fs::path file = root / "big.bin";
    // resize_file needs an existing file: the comma expression creates an empty one through a
    // temporary stream and then yields its path. One byte over the limit is the smallest size that
    // must be refused.
    fs::resize_file((std::ofstream(file), file), byte_array_size_limit + 1);
    auto r = call("read_file_bytes", { { "path", file.string() } });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to read " + file.string() + ": " + file.string() +
                             " is larger than 32 MiB, the most that is read from one file");
    // Cut to three bytes, the same path can be read again. Nothing was ever written to the file,
    // so the bytes read as zeros.
    fs::resize_file(file, 3);
    EXPECT_EQ(call("read_file_bytes", { { "path", file.string() } }), json({ 0, 0, 0 }));
}

TEST_F(HostileFiles, TechStackSkipsFilesThatAreHostileOrLeadOutOfTheProject)
{
    // This file lies beside the project folder, under the shared `root`, so a link to it from the
    // project leads outside.
    std::ofstream(root / "secret.toml") << "token = \"do not send\"\n";
    fs::create_directories(root / "elsewhere");
    std::ofstream(root / "elsewhere/package.json") << R"({"name": "outside"})";
    make("fifo", project / "package.json");
    make("dev-zero", project / "Cargo.toml");
    fs::create_symlink(root / "secret.toml", project / "pyproject.toml");
    std::ofstream(project / "compose.yml") << "services: {}\n";
    // Of the four entries only compose.yml counts. The answer is a JSON string that holds
    // serialized text, not an object, so spacing and key order are compared as well.
    EXPECT_EQ(call("detect_tech_stack", { { "projectPath", project.string() } }), json(R"({"docker":true})"));

    // A link that leads out through a linked folder is as much outside; links inside the project count.
    fs::remove(project / "package.json");
    fs::create_symlink(root / "elsewhere", project / "linked");
    // The link's own text, "linked/package.json", looks as if it stays in the project. Only
    // resolving `linked` as well shows that it ends in `elsewhere`.
    fs::create_symlink("linked/package.json", project / "package.json");
    fs::remove(project / "Cargo.toml");
    std::ofstream(project / "real-cargo.toml") << "[package]\n";
    // The target of this link is inside the project, so its text has to appear under "rust" in the
    // answer.
    fs::create_symlink("real-cargo.toml", project / "Cargo.toml");
    EXPECT_EQ(call("detect_tech_stack", { { "projectPath", project.string() } }),
              json(R"({"docker":true,"rust":{"raw":"[package]\n"}})"));

    // A project opened through a link to its folder is still the same project.
    fs::create_symlink(project, root / "proj-link");
    // The project path must be resolved as well as the files. Otherwise Cargo.toml, which resolves
    // to proj/real-cargo.toml, would not lie under proj-link and would be left out as an outside
    // file.
    EXPECT_EQ(call("detect_tech_stack", { { "projectPath", (root / "proj-link").string() } }),
              json(R"({"docker":true,"rust":{"raw":"[package]\n"}})"));
}

TEST_F(HostileFiles, StatusFolderEntriesThatAreNotFilesAreSkipped)
{
    fs::path status = home / ".zephra/status";
    make("fifo", status / "fifo.json");
    make("dev-zero", status / "zero.json");
    std::ofstream(status / "other.json") << R"({"app": "other"})";
    // One good entry beside two bad ones must still be listed, so a bad entry may not end the walk
    // through the folder.
    EXPECT_EQ(call("read_zephra_status", json::object()), json(R"([{"app":"other"}])"));
}

TEST_F(HostileFiles, NulInAnyPathArgumentIsRefusedWithTheSameError)
{
    // The explicit length keeps the NUL; without it the literal would count as empty. A C call
    // would cut this path at the NUL and act on the real project folder, which is why the end of
    // the test looks for a CLAUDE.md there.
    std::string nul_path = project.string() + std::string("\0/x", 3);
    struct Call {
        std::string name;
        std::string key;
        json arguments;
    } calls[] = {
        { "init_project_dir", "projectPath", json::object() },
        { "load_project_data", "projectPath", json::object() },
        { "save_project_data", "projectPath", { { "data", "{}" } } },
        { "backup_project_data", "projectPath", json::object() },
        { "detect_tech_stack", "projectPath", json::object() },
        { "read_file_bytes", "path", json::object() },
        { "write_text_file", "path", { { "content", "x" } } },
    };
    for (Call c : calls) {
        SCOPED_TRACE(c.name);
        // The loop works on a copy of each case and adds the bad path under the argument name that
        // this command uses.
        c.arguments[c.key] = nul_path;
        auto r = call(c.name, c.arguments);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(),
                  "invalid args `" + c.key + "` for command `" + c.name + "`: a path must not contain a NUL character");
    }
    // The refused save must not be announced either.
    EXPECT_TRUE(events.events().empty());
    EXPECT_FALSE(fs::exists(project / ".brindlewick/CLAUDE.md"));
}

// The suite name is an alias of the fixture above, so the set-up is the same, but these tests call
// the table directly and have no deadline.
TEST_F(FileCommands, ReadFileBytes)
{
    // The length of 3 keeps the leading NUL, and 0xff has to come back as 255, not as a negative
    // number.
    std::ofstream(root / "bin", std::ios::binary) << std::string("\x00\xff\x10", 3);
    EXPECT_EQ(table.call("read_file_bytes", { { "path", (root / "bin").string() } }), json({ 0, 255, 16 }));

    std::string missing = (root / "missing").string();
    EXPECT_EQ(table.call("read_file_bytes", { { "path", missing } }),
              error("Failed to read " + missing + ": No such file or directory (os error 2)"));
    for (const auto& bad : { std::string("relative/file"), std::string() }) {
        auto r = table.call("read_file_bytes", { { "path", bad } });
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with("Invalid path")) << r.error();
    }
}

TEST_F(FileCommands, WriteTextFileCreatesFoldersAndReplacesWholeFiles)
{
    fs::path file = root / "new/deeper/CLAUDE.md";
    ASSERT_EQ(table.call("write_text_file", { { "path", file.string() }, { "content", "# Grüße\n" } }), json(nullptr));
    EXPECT_EQ(*read_whole_file(file), "# Grüße\n");
    // The new text is shorter than the old one, 5 bytes against 10, so a write in place that did
    // not cut the file would leave 5 old bytes behind.
    ASSERT_TRUE(table.call("write_text_file", { { "path", file.string() }, { "content", "short" } }));
    EXPECT_EQ(*read_whole_file(file), "short");

    // A link keeps being a link; the file it points to gets the text.
    fs::create_symlink(file, root / "link.md");
    ASSERT_TRUE(table.call("write_text_file", { { "path", (root / "link.md").string() }, { "content", "via link" } }));
    EXPECT_TRUE(fs::is_symlink(root / "link.md"));
    EXPECT_EQ(*read_whole_file(file), "via link");

    // `plain` is a file, so no folder can be made below it. This error carries no "Failed to
    // write" prefix, unlike the one for a target that is itself a folder.
    std::ofstream(root / "plain") << "x";
    EXPECT_EQ(table.call("write_text_file", { { "path", (root / "plain/sub/f.txt").string() }, { "content", "" } }),
              error("Not a directory (os error 20)"));
    fs::create_directories(root / "taken/sub");
    EXPECT_EQ(table.call("write_text_file", { { "path", (root / "taken").string() }, { "content", "" } }),
              error("Failed to write " + (root / "taken").string() + ": Is a directory (os error 21)"));
    // The folder and its content must survive the refused write.
    EXPECT_TRUE(fs::is_directory(root / "taken/sub"));
    auto r = table.call("write_text_file", { { "path", "relative.txt" }, { "content", "" } });
    ASSERT_FALSE(r);
    // A relative path would be resolved against the working directory of the test process, so that
    // is where a stray file would show up.
    EXPECT_FALSE(fs::exists("relative.txt"));
}
