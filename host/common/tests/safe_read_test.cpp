/*
 * Checks a file reader that takes a byte limit and returns the content or an error with a message
 * and a number, and a helper that words byte counts. The first test builds a folder named after
 * the process id, runs a table of cases over it and then reads a /proc file.
 */
#include "common/safe_read.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace bw;
namespace fs = std::filesystem;

TEST(SafeRead, RefusesWhatIsNotASmallRegularFileWithoutBlocking)
{
    fs::path dir = fs::temp_directory_path() / ("bw-safe-read-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    std::ofstream(dir / "ten") << "0123456789";
    std::ofstream(dir / "empty");
    // Nothing opens the FIFO for writing, so a plain blocking open for reading would hang the
    // test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_symlink(dir / "ten", dir / "link-to-ten");

    struct Case {
        const char* name;
        // The limit is inclusive: the ten-byte file passes with 10 and fails with 9, and the empty
        // file passes with 0.
        std::size_t limit;
        std::string expected; // the content, or the error message
        bool ok;
    } cases[] = {
        { "ten", 10, "0123456789", true },
        { "link-to-ten", 10, "0123456789", true },
        { "empty", 0, "", true },
        { "ten", 9, (dir / "ten").string() + " is larger than 9 bytes, the most that is read from one file", false },
        { "fifo", 100, (dir / "fifo").string() + " is not a regular file", false },
        { "zero", 100, (dir / "zero").string() + " is not a regular file", false },
        { "folder", 100, (dir / "folder").string() + " is not a regular file", false },
        { "missing", 100, "No such file or directory (os error 2)", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = read_regular_file(dir / c.name, c.limit);
        // This has to be an ASSERT: the next line takes the content or the error according to
        // c.ok, and the wrong one would not be there.
        ASSERT_EQ(read.has_value(), c.ok);
        EXPECT_EQ(c.ok ? *read : read.error().message, c.expected);
    }
    EXPECT_EQ(read_regular_file(dir / "missing", 1).error().error_number, ENOENT);
    // A refusal because of the file type has no errno to pass on, so the number is 0.
    EXPECT_EQ(read_regular_file(dir / "fifo", 1).error().error_number, 0);

    // A file that reports no size (as files in /proc do) is still read to its end, within the limit.
    auto status = read_regular_file("/proc/self/status", 1 << 20);
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_NE(status->find("Name:"), std::string::npos);
    // The reported size of 0 would pass any limit, so the limit must also hold for the bytes
    // actually read.
    EXPECT_FALSE(read_regular_file("/proc/self/status", 16));
    fs::remove_all(dir);
}

TEST(SafeRead, SizesAreStatedInTheirLargestWholeUnit)
{
    // 64u << 20 is 67108864 bytes, exactly 64 MiB; 1000 is below 1024 and stays in bytes.
    EXPECT_EQ(describe_size(64u << 20), "64 MiB");
    EXPECT_EQ(describe_size(512u << 10), "512 KiB");
    EXPECT_EQ(describe_size(1000), "1000 bytes");
}
