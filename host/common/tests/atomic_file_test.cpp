/*
 * Checks that an atomic save replaces a file's text as a whole while its mode, the links leading
 * to it and the rest of its folder stay as they were. The tests work on real files in a scratch
 * folder that the fixture makes and removes. Many of them end by listing that folder, which shows
 * whether a temporary file stayed behind after a success or a refusal.
 */
#include "common/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace bw;
namespace fs = std::filesystem;

namespace {

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("bw-atomic-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process number may have left, since TearDown
        // did not run then.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    mode_t mode_of(const fs::path& path)
    {
        // A file that cannot be examined gives 0, which none of the expected modes equals.
        struct stat st { };
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            out.push_back(e.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted before they are
        // compared with a list.
        std::ranges::sort(out);
        return out;
    }

    fs::path dir;
};

}

TEST_F(AtomicFile, ReplacesContentKeepsTheModeAndLeavesNothingBehind)
{
    fs::path file = dir / "settings.json";
    ASSERT_TRUE(write_file_atomically(file, "first", 0600));
    EXPECT_EQ(mode_of(file), 0600u);
    // No mode is passed from here on, so 0600 can only come from the file being replaced.
    ASSERT_TRUE(write_file_atomically(file, std::string(1 << 20, 'z')));
    EXPECT_EQ(read_whole_file(file)->size(), 1u << 20);
    EXPECT_EQ(mode_of(file), 0600u); // the mode of the replaced file stays

    // A mode the umask would narrow is kept exactly, and the umask itself is left alone.
    mode_t mask = ::umask(022);
    ::chmod(file.c_str(), 0664);
    ASSERT_TRUE(write_file_atomically(file, "third"));
    // Creating a file with 0664 under umask 022 would give 0644, so this value shows that the mode
    // was set past the umask.
    EXPECT_EQ(mode_of(file), 0664u);
    ASSERT_TRUE(write_file_atomically(dir / "new", "x"));
    EXPECT_EQ(mode_of(dir / "new"), 0644u);
    // umask() answers the mask it replaces, so this line both checks that 022 is still in force
    // and restores the mask from before the test.
    EXPECT_EQ(::umask(mask), 022u);
    EXPECT_EQ(names(), (std::vector<std::string> { "new", "settings.json" }));

    auto missing = write_file_atomically(dir / "no" / "such", "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    EXPECT_EQ(read_whole_file(dir / "nope").error(), "No such file or directory (os error 2)");
}

TEST_F(AtomicFile, ALinkStaysALinkAndItsTargetChanges)
{
    fs::create_directories(dir / "dotfiles");
    std::ofstream(dir / "dotfiles/settings.json") << "old";
    fs::create_symlink("dotfiles/settings.json", dir / "relative.json");
    // This makes two hops, chain.json to relative.json to dotfiles/settings.json. The middle link
    // is relative and has to be resolved from its own folder, not from the current one.
    fs::create_symlink(dir / "relative.json", dir / "chain.json");
    fs::create_symlink(dir / "dotfiles/not-yet.json", dir / "dangling.json");

    ASSERT_TRUE(write_file_atomically(dir / "chain.json", "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "chain.json"));
    EXPECT_TRUE(fs::is_symlink(dir / "relative.json"));
    EXPECT_EQ(*read_whole_file(dir / "dotfiles/settings.json"), "new");
    // A link to a file that does not exist yet creates that file.
    ASSERT_TRUE(write_file_atomically(dir / "dangling.json", "created"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.json"));
    EXPECT_EQ(*read_whole_file(dir / "dotfiles/not-yet.json"), "created");

    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    // The two links point at each other, so following them has to end with ELOOP instead of going
    // round forever.
    EXPECT_EQ(write_file_atomically(dir / "loop-a", "x").error(), "Too many levels of symbolic links (os error 40)");
}

TEST_F(AtomicFile, AReadOnlyFileIsNotReplaced)
{
    fs::path file = dir / "project.json";
    std::ofstream(file) << "keep";
    ::chmod(file.c_str(), 0444);
    // A rename needs write permission on the folder only, so it would replace a 0444 file without
    // complaint. The refusal therefore has to come before the rename.
    auto r = write_file_atomically(file, "lost?");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Permission denied (os error 13)");
    EXPECT_EQ(*read_whole_file(file), "keep");
    EXPECT_EQ(mode_of(file), 0444u);
    EXPECT_EQ(names(), std::vector<std::string> { "project.json" });
}

TEST_F(AtomicFile, NamesOfFullLengthWorkAndOldLeftoversAreRemoved)
{
    // 255 bytes is the longest name common Linux file systems accept, so a temporary name made by
    // adding to the final one would fail.
    std::string longest(255, 'n');
    ASSERT_TRUE(write_file_atomically(dir / longest, "fits")) << "a temporary name longer than the final one";
    EXPECT_EQ(*read_whole_file(dir / longest), "fits");

    std::string old_leftover = std::string(atomic_temporary_prefix) + "crashed1";
    std::string fresh_leftover = std::string(atomic_temporary_prefix) + "running1";
    std::ofstream(dir / old_leftover) << "half";
    std::ofstream(dir / fresh_leftover) << "half";
    // Access and modification time both go back 7200 seconds, which makes this leftover old while
    // the other keeps the current time.
    timespec two_hours_ago[2] = { { ::time(nullptr) - 7200, 0 }, { ::time(nullptr) - 7200, 0 } };
    ::utimensat(AT_FDCWD, (dir / old_leftover).c_str(), two_hours_ago, 0);
    EXPECT_TRUE(is_atomic_temporary(old_leftover));
    // Saving an unrelated file is enough to clear the old leftover from the folder.
    ASSERT_TRUE(write_file_atomically(dir / "a.json", "x"));
    EXPECT_FALSE(fs::exists(dir / old_leftover));
    EXPECT_TRUE(fs::exists(dir / fresh_leftover)) << "a save of another process may still own it";
}

TEST_F(AtomicFile, AWriteDuringTheFlushIsSeenBeforeTheRename)
{
    fs::path file = dir / "project.json";
    ASSERT_TRUE(write_file_atomically(file, "base"));
    // Another program writes the file while the new text is being flushed; the check just before
    // the rename sees it, and its text stays.
    auto refused = write_file_atomically(file, "mine", std::nullopt, [&]() -> std::expected<void, std::string> {
        // The unnamed stream closes at the end of the statement, so its text is in the file before
        // the next line reads it.
        std::ofstream(file) << "agent";
        // A failed read also differs from "base", so an unreadable file counts as changed.
        if (read_whole_file(file) != "base")
            return std::unexpected(std::string("changed on disk"));
        return {};
    });
    ASSERT_FALSE(refused);
    // The caller gets the text of the check's error unchanged.
    EXPECT_EQ(refused.error(), "changed on disk");
    EXPECT_EQ(read_whole_file(file), "agent");
    EXPECT_EQ(names(), (std::vector<std::string> { "project.json" }));

    // A check that passes lets the write through.
    int checks = 0;
    ASSERT_TRUE(write_file_atomically(file, "mine", std::nullopt, [&]() -> std::expected<void, std::string> {
        ++checks;
        return {};
    }));
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(read_whole_file(file), "mine");
}
