#include "common/atomic_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace bw;
namespace fs = std::filesystem;

TEST(AtomicFile, ReplacesContentAndCleansUp)
{
    fs::path dir = fs::temp_directory_path() / ("bw-atomic-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path file = dir / "settings.json";

    ASSERT_TRUE(write_file_atomically(file, "first", 0600));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(write_file_atomically(file, std::string(1 << 20, 'z')));
    EXPECT_EQ(read_whole_file(file)->size(), 1u << 20);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // the mode of the replaced file stays
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    auto missing = write_file_atomically(dir / "no" / "such", "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    EXPECT_EQ(read_whole_file(dir / "nope").error(), "No such file or directory (os error 2)");
    fs::remove_all(dir);
}
