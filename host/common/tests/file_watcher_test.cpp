#include "common/atomic_file.h"
#include "common/file_watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <unistd.h>

using namespace bw;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Collects the reported tags; tests wait for a count instead of sleeping.
class Reports {
public:
    void add(const std::string& tag)
    {
        {
            std::lock_guard guard(m_lock);
            m_tags.push_back(tag);
        }
        m_arrived.notify_all();
    }
    bool wait_for(std::size_t count)
    {
        std::unique_lock lock(m_lock);
        return m_arrived.wait_for(lock, 10s, [&] { return m_tags.size() >= count; });
    }
    bool wait_for_count_of(const std::string& tag, int count)
    {
        std::unique_lock lock(m_lock);
        return m_arrived.wait_for(lock, 10s, [&] { return std::count(m_tags.begin(), m_tags.end(), tag) >= count; });
    }
    std::vector<std::string> tags()
    {
        std::lock_guard guard(m_lock);
        return m_tags;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<std::string> m_tags;
};

class FileWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("bw-watch-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "project.json";
        auto created = create_file_watcher([this](const std::string& tag) { reports.add(tag); });
        ASSERT_TRUE(created) << created.error();
        watcher = std::move(*created);
    }
    void TearDown() override
    {
        watcher.reset();
        fs::remove_all(dir);
    }
    // An outside program writing in place, as an editor or a script does.
    void write_in_place(const std::string& text) { std::ofstream(file, std::ios::trunc) << text; }
    // An outside program replacing the file whole, so that no reader ever sees it half written.
    void write_by_rename(const std::string& text)
    {
        fs::path temp = dir / "incoming.tmp";
        std::ofstream(temp) << text;
        fs::rename(temp, file);
    }

    Reports reports;
    std::unique_ptr<FileWatcher> watcher;
    fs::path dir;
    fs::path file;
};

}

TEST_F(FileWatcherTest, ReportsOutsideWritesButNotTheHostsOwn)
{
    write_in_place("v1");
    watcher->record_content(file, "v1");
    ASSERT_TRUE(watcher->watch(file, "/p"));
    // Events are handled in order, so once a later write to the marker is reported, every earlier
    // change has been looked at: what is not in the list by then was not reported.
    fs::path marker = dir / "marker.json";
    ASSERT_TRUE(watcher->watch(marker, "marker"));
    int markers = 0;
    auto write_marker = [&] {
        std::ofstream(marker) << "marker " << ++markers;
        ASSERT_TRUE(reports.wait_for_count_of("marker", markers));
    };

    // The host's own write of recorded content, the same text written again from outside and a bare
    // touch are no changes.
    watcher->begin_write(file, "v2");
    ASSERT_TRUE(write_file_atomically(file, "v2"));
    watcher->end_write(file, true);
    write_by_rename("v2");
    std::ofstream(file, std::ios::app).close();
    write_marker();
    EXPECT_EQ(reports.tags(), std::vector<std::string> { "marker" });

    // Another program replacing the file is seen.
    write_by_rename("v3 from another window");
    write_marker();
    EXPECT_EQ(reports.tags(), (std::vector<std::string> { "marker", "/p", "marker" }));

    // So is an agent rewriting it in place, once it closes the file.
    write_in_place("v4 from an agent");
    write_marker();
    EXPECT_EQ(reports.tags(), (std::vector<std::string> { "marker", "/p", "marker", "/p", "marker" }));
}

TEST_F(FileWatcherTest, ReportsEveryTagAndIgnoresOtherFiles)
{
    write_in_place("{}");
    watcher->record_content(file, "{}");
    ASSERT_TRUE(watcher->watch(file, "/p"));
    ASSERT_TRUE(watcher->watch(file, "/p/"));
    ASSERT_TRUE(watcher->watch(file, "/p")); // a known tag is not added twice

    std::ofstream(dir / "CLAUDE.md") << "other file";
    write_in_place("{\"items\":[]}");
    ASSERT_TRUE(reports.wait_for(2));
    auto tags = reports.tags();
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<std::string> { "/p", "/p/" }));
}

TEST_F(FileWatcherTest, DeletionIsQuietAndANewFileIsReported)
{
    write_in_place("{}");
    watcher->record_content(file, "{}");
    ASSERT_TRUE(watcher->watch(file, "/p"));
    fs::path marker = dir / "marker.json";
    ASSERT_TRUE(watcher->watch(marker, "marker"));

    fs::remove(file);
    std::ofstream(marker) << "after the deletion";
    ASSERT_TRUE(reports.wait_for(1));
    EXPECT_EQ(reports.tags(), std::vector<std::string> { "marker" });

    write_by_rename("{\"items\":[]}");
    ASSERT_TRUE(reports.wait_for(2));
    EXPECT_EQ(reports.tags(), (std::vector<std::string> { "marker", "/p" }));
}

TEST_F(FileWatcherTest, MissingFolderIsAnErrorUntilItExists)
{
    fs::path later = dir / "later" / "project.json";
    auto refused = watcher->watch(later, "/later");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "No such file or directory (os error 2)");

    fs::create_directories(later.parent_path());
    watcher->record_content(later, std::nullopt);
    ASSERT_TRUE(watcher->watch(later, "/later"));
    std::ofstream(later) << "{}";
    ASSERT_TRUE(reports.wait_for(1));
    EXPECT_EQ(reports.tags(), std::vector<std::string> { "/later" });
}
