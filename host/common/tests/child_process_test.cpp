/*
 * Runs small real programs through ChildProcess and run_and_capture and checks what comes back:
 * output, exit status, errors and whether the process is gone. The tests follow a child from spawn
 * through its pipes to the wait, the kill or the detach that ends its ownership. Process state is
 * read from /proc, where an ended child stays visible until it is reaped, so a vanished entry
 * proves the reaping too. Time limits in the tests are generous, so that a slow machine does not
 * fail them.
 */
#include "common/child_process.h"
#include "common/tests/eventually.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <unistd.h>

using namespace bw;
namespace fs = std::filesystem;

using bw::testing_support::eventually;

namespace {

// True while the process exists, including as an unreaped zombie.
bool process_exists(pid_t pid)
{
    return fs::exists("/proc/" + std::to_string(pid));
}

std::string read_text(const fs::path& path)
{
    // A file that cannot be opened reads as empty text, which is_zombie answers with false.
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An ended process that its parent (here: init, once its own parent is gone) has not collected yet.
bool is_zombie(pid_t pid)
{
    std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may itself contain ")" or spaces, so the last ")"
    // is the one to look for. In "42 (sh) Z 1" it is at index 6 and the state letter at index 8.
    std::size_t close = stat.rfind(')');
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
}

class ChildProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("bw-child-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    void write_script(const fs::path& path, const std::string& body, fs::perms perms = fs::perms(0755))
    {
        // The unnamed stream closes the script at the end of this statement. Linux refuses to run
        // a file that is still open for writing.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, perms);
    }

    fs::path dir;
};

}

TEST_F(ChildProcessTest, CapturesBothStreamsAndTheExitStatus)
{
    auto out = run_and_capture({ .program = "sh", .arguments = { "-c", "printf out; printf err >&2; exit 3" } });
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->stdout_bytes, "out");
    EXPECT_EQ(out->stderr_bytes, "err");
    EXPECT_EQ(out->status.code, 3);
    EXPECT_FALSE(out->status.success());

    // A child that fills the stderr pipe before writing stdout must not block the reader.
    out = run_and_capture({ .program = "sh", .arguments = { "-c", "head -c 300000 /dev/zero >&2; printf done" } });
    ASSERT_TRUE(out) << out.error();
    // A Linux pipe holds 65536 bytes by default, so the child can only get as far as "done" if
    // stderr is drained while stdout is still silent.
    EXPECT_EQ(out->stderr_bytes.size(), 300000u);
    EXPECT_EQ(out->stdout_bytes, "done");
    EXPECT_TRUE(out->status.success());
}

TEST_F(ChildProcessTest, ArgumentsReachTheProgramVerbatimWithoutAShell)
{
    // A shell would split, expand or run these. The two touch commands would leave files in the
    // working directory, which is why the test ends by checking that the folder is empty.
    std::vector<std::string> hostile = { "a b", "'q'", "\"d\"", "$(touch pwned)", "; touch pwned2", "*", "" };
    auto out = run_and_capture({ .program = "printf",
                                 .arguments =
                                     [&] {
                                         // printf reuses its format until the arguments run out,
                                         // so the seven arguments give seven bracketed pieces, and
                                         // the empty one shows up as "[]".
                                         std::vector<std::string> a { "[%s]" };
                                         a.insert(a.end(), hostile.begin(), hostile.end());
                                         return a;
                                     }(),
                                 .working_directory = dir });
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->stdout_bytes, "[a b]['q'][\"d\"][$(touch pwned)][; touch pwned2][*][]");
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(ChildProcessTest, EnvironmentChangesApplyOnlyToTheChild)
{
    ::setenv("BW_CHILD_KEEP", "kept", 1);
    ::setenv("BW_CHILD_DROP", "dropped", 1);
    auto out = run_and_capture(
        { .program = "env", .environment = { { "BW_CHILD_NEW", "new value" }, { "BW_CHILD_DROP", std::nullopt } } });
    ASSERT_TRUE(out) << out.error();
    // The newlines on both sides pin a whole line, so a longer name with the same ending or a
    // longer value does not match.
    EXPECT_NE(out->stdout_bytes.find("\nBW_CHILD_KEEP=kept\n"), std::string::npos);
    EXPECT_NE(out->stdout_bytes.find("\nBW_CHILD_NEW=new value\n"), std::string::npos);
    EXPECT_EQ(out->stdout_bytes.find("BW_CHILD_DROP"), std::string::npos);
    // The host's own variables must be as before: the dropped one is still set here and the new
    // one never appeared.
    EXPECT_STREQ(::getenv("BW_CHILD_DROP"), "dropped");
    EXPECT_EQ(::getenv("BW_CHILD_NEW"), nullptr);
}

TEST_F(ChildProcessTest, ProgramIsLookedUpOnTheChildsPath)
{
    fs::create_directories(dir / "bin");
    write_script(dir / "bin/bw-fake-tool", "echo found \"$1\"");
    write_script(dir / "bin/bw-not-executable", "echo never", fs::perms(0644));
    // The search has to get past a folder that does not exist before it reaches the one with the
    // scripts.
    std::string child_path = "/nonexistent:" + (dir / "bin").string() + ":/usr/bin:/bin";

    auto out =
        run_and_capture({ .program = "bw-fake-tool", .arguments = { "x" }, .environment = { { "PATH", child_path } } });
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->stdout_bytes, "found x\n");

    // These failures have to come out of spawn itself, not as the exit status of a child. For the
    // file without execute permission the search still has two folders to go, and the permission
    // error must win over their "not found".
    struct Case {
        std::string program;
        std::string path;
        std::string error;
    } cases[] = {
        { "bw-fake-tool", "/usr/bin:/bin", "No such file or directory (os error 2)" }, // not on this PATH
        { "bw-not-executable", child_path, "Permission denied (os error 13)" },
        { (dir / "missing").string(), child_path, "No such file or directory (os error 2)" },
        { "", child_path, "No such file or directory (os error 2)" },
    };
    for (const auto& c : cases) {
        auto r = ChildProcess::spawn({ .program = c.program, .environment = { { "PATH", c.path } } });
        ASSERT_FALSE(r) << c.program;
        EXPECT_EQ(r.error(), c.error) << c.program;
    }
}

TEST_F(ChildProcessTest, HostDescriptorsDoNotLeakIntoTheChild)
{
    int fd = ::open("/dev/null", O_RDONLY); // deliberately without O_CLOEXEC
    ASSERT_GE(fd, 0);
    // F_DUPFD takes the lowest free number from 60 up, well away from the low numbers a shell uses
    // for itself, and the copy has no close-on-exec flag either.
    int high = ::fcntl(fd, F_DUPFD, 60);
    ::close(fd);
    auto out = run_and_capture(
        { .program = "sh",
          .arguments = { "-c", "test -e /proc/self/fd/" + std::to_string(high) + " && echo leaked || echo closed" } });
    ::close(high);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->stdout_bytes, "closed\n");
}

TEST_F(ChildProcessTest, StdinPipeFeedsTheChildAndIsClosedBeforeWaiting)
{
    auto child = ChildProcess::spawn(
        { .program = "cat", .stdin_stream = ChildStream::Pipe, .stdout_stream = ChildStream::Pipe });
    ASSERT_TRUE(child) << child.error();
    // Five bytes fit into the pipe's buffer, so this write cannot block even if cat has not
    // started reading.
    ASSERT_EQ(::write(child->stdin_pipe().get(), "hello", 5), 5);
    auto out = child->wait_with_output(); // cat ends only because its stdin is closed here
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->stdout_bytes, "hello");
    // Once the child is collected its number may go to another process, so the object no longer
    // holds it.
    EXPECT_EQ(child->pid(), -1);
}

TEST_F(ChildProcessTest, SignalledChildReportsTheSignal)
{
    auto child = ChildProcess::spawn({ .program = "sleep", .arguments = { "30" } });
    ASSERT_TRUE(child) << child.error();
    auto running = child->try_wait();
    ASSERT_TRUE(running);
    // The outer result says that the check worked; the empty inner one says that the child is
    // still running.
    EXPECT_FALSE(running->has_value());
    ASSERT_TRUE(child->send_signal(SIGTERM));
    auto status = child->wait();
    ASSERT_TRUE(status) << status.error();
    // A child ended by a signal has no exit code, and an empty value keeps that apart from an exit
    // with 0.
    EXPECT_FALSE(status->code.has_value());
    EXPECT_EQ(status->signal, SIGTERM);
    EXPECT_FALSE(child->wait()); // a second wait is an error, not a wait on a recycled pid
}

TEST_F(ChildProcessTest, AChildThatOutlivesItsTimeLimitIsKilledAndReaped)
{
    // The second script writes its helper's process number here, because the test knows only the
    // number of the child it started.
    fs::path helper_pid = dir / "helper-pid";
    struct Case {
        const char* what;
        std::string script;
        bool new_session;
    } cases[] = {
        { "keeps its pipes open", "echo started; exec sleep 30", false },
        // The child ends, a helper it started holds the pipe: the whole group goes.
        { "leaves a helper holding its pipe", "sleep 30 & echo $! > '" + helper_pid.string() + "'; echo started",
          true },
        // Both pipes end at once, but the child lives on: the limit still holds.
        { "closes its pipes and lives on", "echo started; exec sleep 30 >&- 2>&-", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes sure that a number read further down was written in this round.
        fs::remove(helper_pid);
        auto child = ChildProcess::spawn({ .program = "sh",
                                           .arguments = { "-c", c.script },
                                           .stdout_stream = ChildStream::Pipe,
                                           .stderr_stream = ChildStream::Pipe,
                                           .new_session = c.new_session });
        ASSERT_TRUE(child) << child.error();
        // Kept aside because the object's own pid is -1 once the wait is over.
        pid_t pid = child->pid();
        auto started = std::chrono::steady_clock::now();
        // The wait runs on another thread so that a limit that does not work shows up as a failure
        // after 10 seconds, not as a test that hangs for as long as the child sleeps.
        auto waiting =
            std::async(std::launch::async, [&] { return child->wait_with_output(std::chrono::milliseconds(300)); });
        if (waiting.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the wait went on past its limit";
            ::kill(pid, SIGKILL); // lets the wait end
        }
        auto out = waiting.get();
        // 5 seconds lies between the limit of 300 ms and the 30 seconds of the sleeps, so passing
        // means that the limit ended the wait and not the script.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error(), "no answer within 300 ms; the program was stopped");
        EXPECT_EQ(child->pid(), -1);
        EXPECT_TRUE(eventually([&] { return !process_exists(pid); })) << "the child was not reaped";
        // Only the case with its own session has a helper. Its parent has ended by then, so
        // whoever inherits it may collect it late, and a zombie counts as stopped.
        if (c.new_session) {
            pid_t helper = std::stoi(read_text(helper_pid));
            EXPECT_TRUE(eventually([&] { return !process_exists(helper) || is_zombie(helper); }))
                << "the helper outlived the limit";
        }
    }

    // A limit that is not reached must leave the result alone.
    auto quick = run_and_capture({ .program = "echo", .arguments = { "in time" } }, std::chrono::seconds(30));
    ASSERT_TRUE(quick) << quick.error();
    EXPECT_EQ(quick->stdout_bytes, "in time\n");
}

TEST_F(ChildProcessTest, UnwaitedChildIsKilledAndReapedByItsOwner)
{
    pid_t pid;
    {
        auto child = ChildProcess::spawn({ .program = "sleep", .arguments = { "30" } });
        ASSERT_TRUE(child) << child.error();
        pid = child->pid();
        // `moved` is declared last and so destroyed first, while the emptied `child` has nothing
        // left to stop.
        ChildProcess moved = std::move(*child); // ownership moves; only the last owner acts
        EXPECT_EQ(child->pid(), -1);
        EXPECT_TRUE(process_exists(pid));
    }
    // There is no waiting here on purpose: the destructor must have killed and collected the child
    // before the block ends, and a zombie would still count as existing.
    EXPECT_FALSE(process_exists(pid));
}

TEST_F(ChildProcessTest, DetachedChildIsReapedWhenItEnds)
{
    fs::path marker = dir / "ran";
    // The first argument after the script becomes $0, so the path reaches touch without being
    // pasted into shell text.
    auto child = ChildProcess::spawn(
        { .program = "sh", .arguments = { "-c", "touch \"$0\"", marker.string() }, .new_session = true });
    ASSERT_TRUE(child) << child.error();
    pid_t pid = child->pid();
    std::move(*child).detach_and_reap();
    EXPECT_EQ(child->pid(), -1);
    EXPECT_TRUE(eventually([&] { return fs::exists(marker); }));
    // The marker only shows that the script ran. The /proc entry goes away when somebody collects
    // the child, and this object gave that up when it detached.
    EXPECT_TRUE(eventually([&] { return !process_exists(pid); })) << "the detached child stayed a zombie";
}

TEST_F(ChildProcessTest, WorkingDirectoryThatDoesNotExistFailsTheSpawn)
{
    // The program can be found, so the error can only be about the folder, and it must reach the
    // caller of spawn.
    auto r = ChildProcess::spawn({ .program = "true", .working_directory = dir / "missing" });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}
