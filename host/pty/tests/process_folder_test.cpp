#include "pty/process_folder.h"

#include "common/child_process.h"
#include "common/tests/eventually.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace bw;
using bw::testing_support::eventually;
namespace fs = std::filesystem;

namespace {

struct TempFolder {
    fs::path path;
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "bw-folder-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path); }
};

// A shell that changes into `folder` itself (as a user's `cd` does) and then waits on its input.
ChildProcess shell_in(const fs::path& folder)
{
    auto child = ChildProcess::spawn({ .program = "/bin/sh",
                                       .arguments = { "-c", "cd \"$1\" && read wait", "sh", folder.string() },
                                       .working_directory = fs::path("/"),
                                       .stdin_stream = ChildStream::Pipe });
    EXPECT_TRUE(child.has_value());
    return std::move(*child);
}

}

TEST(ProcessFolder, IsTheFolderAShellChangedInto)
{
    TempFolder temp;
    fs::path inner = temp.path / "a folder ü";
    fs::create_directory(inner);
    auto before = std::chrono::system_clock::now();
    ChildProcess shell = shell_in(inner);
    pid_t pid = shell.pid();
    EXPECT_TRUE(eventually([&] { return pty::process_folder(pid) == inner.string(); }))
        << pty::process_folder(pid).value_or("(none)");

    // A folder removed while the shell is in it is still named (the caller checks it exists).
    fs::remove(inner);
    EXPECT_EQ(pty::process_folder(pid), inner.string());

    auto started = pty::process_start_time(pid);
    ASSERT_TRUE(started.has_value());
    // The kernel counts in clock ticks; a second either side covers them and the boot time's rounding.
    EXPECT_GT(*started, before - std::chrono::seconds(2));
    EXPECT_LT(*started, std::chrono::system_clock::now() + std::chrono::seconds(2));

    ASSERT_TRUE(shell.send_signal(SIGKILL).has_value());
    ASSERT_TRUE(shell.wait().has_value());
    EXPECT_EQ(pty::process_folder(pid), std::nullopt);
    EXPECT_EQ(pty::process_start_time(pid), std::nullopt);
}

TEST(ProcessFolder, OfThisProcess)
{
    EXPECT_EQ(pty::process_folder(::getpid()), fs::current_path().string());
}
