/*
 * Runs `PtyProcess` against real shells and small scripts. A test points SHELL at the program it
 * wants, spawns, and then judges the result by the terminal's output, by /proc or by the error
 * returned. Reading does not wait, so tests that need complete output either poll through a
 * collector or let the script report through a named pipe before they read. Scripts that must stay
 * alive end in a long sleep or a blocking read, since the terminal reports an error once its shell
 * is gone.
 */
#include "pty/pty_process.h"

#include "shell_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <set>
#include <sys/stat.h>

using namespace bw;
using namespace bw::testing;
using pty::PtyProcess;

namespace {

const std::string replacement = "\xEF\xBF\xBD"; // U+FFFD

// The collector reads through a reference, so `process` must outlive it and must not be moved from
// meanwhile. A failed read is reduced to its message, which is what `wait_for_error` results are
// compared with.
OutputCollector collector(PtyProcess& process)
{
    return OutputCollector([&process]() -> std::expected<std::string, std::string> {
        auto text = process.read();
        if (!text)
            return std::unexpected(text.error().message);
        return *text;
    });
}

// A named pipe in `folder` through which a script says "done" (`printf . >>"$fifo"`) after it has
// written its output to the terminal. The test holds both ends, so the pipe never reports a hang-up.
class AckFifo {
public:
    explicit AckFifo(const std::filesystem::path& folder)
        : m_path(folder / "ack")
    {
        EXPECT_EQ(::mkfifo(m_path.c_str(), 0600), 0);
        // The read end has to come first: a non-blocking open for writing fails with ENXIO while a
        // pipe has no reader, whereas a non-blocking open for reading succeeds without a writer.
        m_read.reset(::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        m_write.reset(::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    }
    std::string path() const { return m_path.string(); }

    // Takes a single byte, so acknowledgements are counted: two dots satisfy two calls. Returns
    // false when none arrives within ten seconds, which keeps a broken script from hanging the
    // test.
    bool wait_ack()
    {
        pollfd ready { m_read.get(), POLLIN, 0 };
        if (::poll(&ready, 1, 10000) != 1)
            return false;
        char byte;
        return ::read(m_read.get(), &byte, 1) == 1;
    }

private:
    std::filesystem::path m_path;
    UniqueFd m_read, m_write;
};

// printf format that prints exactly these bytes.
std::string octal_escaped(std::string_view bytes)
{
    std::string format;
    // Iterating as unsigned char matters, as a negative char would be widened and print far more
    // than three digits.
    for (unsigned char byte : bytes) {
        // Room for a backslash, three digits and the final NUL; the largest byte, 255, gives \377.
        // Padding to three digits keeps a digit that follows from being taken into the escape, and
        // the whole format stays ASCII on its way through the terminal's input.
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\%03o", byte);
        format += escape;
    }
    return format;
}

}

// Each step makes the script print an exact run of bytes, waits until they are in the terminal,
// and reads once. That lockstep decides where one read ends and the next begins, which is what the
// cases are about.
TEST(PtyProcess, ReadHoldsBackACharacterCutOffAtTheEndOfTheOutput)
{
    struct Step {
        std::string printed; // "" reads without new output
        std::string expected;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::string e_acute = "\xC3\xA9", euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80";
    // Some literals are split because a hex escape swallows every hex digit after it, so "\xFF"
    // and "b" must stay apart. Holding back depends on whether the bytes could still become a
    // character: E2 82 can, and waits for AC; E0 80 cannot, because E0 needs A0 to BF next, so
    // both bytes are replaced at once. In C3 C3 the first byte is already hopeless while the
    // second is held until A9 completes it.
    const Case cases[] = {
        { "two-byte character cut after its lead byte; an empty read keeps it",
          { { "a\xC3", "a" },
            { "", "" },
            { "\xA9"
              "b",
              e_acute + "b" } } },
        { "three-byte character cut after byte 1", { { "\xE2", "" }, { "\x82\xAC", euro } } },
        { "three-byte character cut after byte 2", { { "x\xE2\x82", "x" }, { "\xAC", euro } } },
        { "four-byte character cut after byte 1", { { "\xF0", "" }, { "\x9F\x98\x80", smile } } },
        { "four-byte character cut after byte 2", { { "\xF0\x9F", "" }, { "\x98\x80", smile } } },
        { "four-byte character cut after byte 3", { { "\xF0\x9F\x98", "" }, { "\x80", smile } } },
        { "four-byte character over three reads", { { "\xF0", "" }, { "\x9F", "" }, { "\x98\x80!", smile + "!" } } },
        { "a stray FF is replaced in the same read",
          { { "a\xFF"
              "b",
              "a" + replacement + "b" },
            { "a\xFF", "a" + replacement } } },
        { "an invalid byte before a cut character: the byte is replaced, the character held back",
          { { "\xFF"
              "a\xC3",
              replacement + "a" },
            { "\xA9", e_acute } } },
        { "a cut four-byte character after an invalid byte",
          { { "\xC0\xF0\x9F\x98", replacement }, { "\x80", smile } } },
        { "a cut three-byte character after a surrogate",
          { { "\xED\xA0\x80\xE2\x82", replacement + replacement + replacement }, { "\xAC", euro } } },
        { "a lead byte announcing more bytes than follow, then a cut one",
          { { "\xC3\xC3", replacement }, { "\xA9", e_acute } } },
        { "a lead byte followed by ASCII is replaced at once",
          { { "\xE2"
              "A",
              replacement + "A" },
            { "x", "x" } } },
        { "the start of an overlong form at the end is replaced, not held",
          { { "a\xE0\x80", "a" + replacement + replacement }, { "\xC0", replacement } } },
        { "the start of a surrogate at the end is replaced, not held",
          { { "a\xED\xA0", "a" + replacement + replacement } } },
        { "the start of a code point above U+10FFFF at the end is replaced",
          { { "\xF4\x90", replacement + replacement }, { "\xF5", replacement } } },
    };

    TempDir dir("pty-utf8");
    AckFifo ack(dir.path());
    // Echo is switched off before the first dot, otherwise the typed formats would show up in the
    // output. `read -r` leaves the backslashes alone so that `printf` can turn the octal escapes
    // back into bytes.
    std::string script = dir.script("emit", "stty -echo\nprintf . >>'" + ack.path() +
                                                "'\nwhile IFS= read -r line; do printf \"$line\"; printf . >>'" +
                                                ack.path() + "'; done\n");
    ScopedEnv shell("SHELL", script);
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // A fresh process per case keeps bytes held back by one case from leaking into the next.
        auto process = PtyProcess::spawn(dir.path().string());
        ASSERT_TRUE(process) << process.error().message;
        // Consumes the dot sent at startup. Left in the pipe, it would answer the first step's
        // wait too early, and the read could come before the output.
        ASSERT_TRUE(ack.wait_ack());
        for (const Step& step : each.steps) {
            // A step that prints nothing gets no acknowledgement, so waiting for one would time
            // out. It checks that an empty read returns "" and does not lose the held bytes.
            if (!step.printed.empty()) {
                ASSERT_TRUE(process->write(octal_escaped(step.printed) + "\n"));
                ASSERT_TRUE(ack.wait_ack());
            }
            auto text = process->read();
            ASSERT_TRUE(text) << text.error().message;
            EXPECT_EQ(*text, step.expected);
        }
    }
}

// A terminal hands out about 4 KiB per read(); a busy terminal polled a few times a second needs more
// per poll, so one read takes everything that is waiting, up to 64 KiB.
TEST(PtyProcess, OneReadTakesAllWaitingOutputBeyondOneLineDisciplineChunk)
{
    constexpr std::size_t printed = 8 * 1024;
    TempDir dir("pty-drain");
    AckFifo ack(dir.path());
    // The closing `read` waits for a line that the test does not send, so the script stays alive
    // and its terminal is not hung up before the output is taken.
    std::string script =
        dir.script("burst", "stty -echo\nhead -c " + std::to_string(printed) + " /dev/zero | tr '\\0' x\nprintf . >>'" +
                                ack.path() + "'\nread -r line\n");
    ScopedEnv shell("SHELL", script);
    auto process = PtyProcess::spawn(dir.path().string());
    ASSERT_TRUE(process) << process.error().message;
    // Once the script says so, every byte sits in the terminal's buffers (8 KiB fit without blocking the
    // writer; that is twice what a single read() of the terminal hands out).
    ASSERT_TRUE(ack.wait_ack());
    // Deliberately a single call rather than a collector, which would hide a short read by asking
    // again.
    auto text = process->read();
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(text->size(), printed);
    EXPECT_EQ(text->find_first_not_of('x'), std::string::npos);
}

TEST(PtyProcess, StartsTheShellAsLoginShellWithAdjustedEnvironment)
{
    TempDir dir("pty-launch");
    // `${CLAUDECODE-absent}` prints "absent" only for an unset variable; one that is set but empty
    // would print nothing, so removal and emptying can be told apart. The first printf shows that
    // the single argument is -l.
    std::string body =
        "printf '<%s|%s|%s>' \"$0\" \"$#\" \"$1\"\n"
        "printf '<%s|%s|%s|%s|%s>' \"$TERM\" \"${CLAUDECODE-absent}\" \"$SHELL\" \"${LC_ALL-absent}\" \"$BW_KEPT\"\n"
        "exec sleep 1000\n";
    std::string absolute = dir.script("bw-login", body);
    std::filesystem::create_directory(dir.path() / "bin");
    dir.script("bin/bw-found-on-path", body);

    // LC_ALL=POSIX names a locale without UTF-8, so it goes; the emulator needs UTF-8.
    ScopedEnv term("TERM", "dumb"), claude("CLAUDECODE", "1"), all("LC_ALL", "POSIX"), kept("BW_KEPT", "kept");
    // The first directory does not exist, so the search has to go past it to reach the script. The
    // system directories stay on the path for `sleep`.
    ScopedEnv path("PATH", (dir.path() / "missing").string() + ":" + (dir.path() / "bin").string() + ":/usr/bin:/bin");
    // A script sees as $0 the file the system ran, which shows where the PATH search found it.
    struct Case {
        std::string shell;
        std::string executed;
    } cases[] = { { absolute, absolute }, { "bw-found-on-path", (dir.path() / "bin/bw-found-on-path").string() } };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.shell);
        ScopedEnv shell("SHELL", each.shell);
        auto process = PtyProcess::spawn(dir.path().string());
        ASSERT_TRUE(process) << process.error().message;
        auto output = collector(*process);
        // "|kept>" is the very end of what the script prints, so the exact comparison below sees
        // the complete output.
        ASSERT_TRUE(output.wait_for("|kept>")) << output.output();
        EXPECT_EQ(output.output(),
                  "<" + each.executed + "|1|-l><xterm-256color|absent|" + each.shell + "|absent|kept>");
    }

    // A real shell sees argument zero itself: the value of SHELL as given.
    ScopedEnv shell("SHELL", "sh");
    auto process = PtyProcess::spawn("/");
    ASSERT_TRUE(process) << process.error().message;
    // The terminal also echoes the typed command, but that copy contains $0 and $TERM unexpanded.
    // Only the shell's answer can match the awaited text.
    ASSERT_TRUE(process->write("echo \"<$0|$TERM|${CLAUDECODE-absent}>\"\n"));
    auto output = collector(*process);
    EXPECT_TRUE(output.wait_for("<sh|xterm-256color|absent>")) << output.output();
}

// A stock Debian machine has no en_US.UTF-8; a shell told to use it warns and mangles non-ASCII input.
TEST(PtyProcess, TheShellGetsAUtf8LocaleItCanSet)
{
    if (!std::filesystem::exists("/bin/bash"))
        GTEST_SKIP() << "no /bin/bash";
    // LC_TIME names a locale that does not exist; passed on, it would make bash print a setlocale
    // warning, which the last check looks for. The nonexistent HOME keeps the user's own startup
    // files out of the output.
    ScopedEnv shell("SHELL", "/bin/bash"), lang("LANG", "en_US.UTF-8"), all("LC_ALL", "en_US.UTF-8"),
        home("HOME", "/nonexistent"), time("LC_TIME", "xx_XX.UTF-8");
    auto process = PtyProcess::spawn("/");
    ASSERT_TRUE(process) << process.error().message;
    // The three characters take 2 + 3 + 2 = 7 bytes, so a length of 3 proves that bash counts
    // characters, while a single-byte locale would give 7. The quotes inside DO''NE keep the
    // echoed command from matching "DONE" before the command has run.
    ASSERT_TRUE(process->write("x=\"\xC3\xA4\xE2\x82\xAC\xC3\x9F\"; echo \"len=${#x} $x\"; echo DO''NE\n"));
    auto output = collector(*process);
    ASSERT_TRUE(output.wait_for("DONE")) << output.output();
    EXPECT_NE(output.output().find("len=3 \xC3\xA4\xE2\x82\xAC\xC3\x9F\r\n"), std::string::npos) << output.output();
    EXPECT_EQ(output.output().find("setlocale"), std::string::npos) << output.output();
}

TEST(PtyProcess, TheShellDoesNotInheritIgnoredOrBlockedSignals)
{
    // As in the real host, where GLib ignores SIGPIPE; inherited, `yes | head` would fail in the terminal.
    struct sigaction ignore {
    }, previous_action {};
    // Ignored signals and the signal mask both survive fork and exec, so the child would start
    // with them unless they are reset on the way.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous_action), 0);
    sigset_t blocked, previous_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous_mask), 0);

    TempDir dir("pty-signals");
    // With `exec`, grep replaces the shell and reads its own status, so the masks shown are those
    // of a program started from the terminal.
    ScopedEnv shell("SHELL", dir.script("report", "exec grep -E '^Sig(Ign|Blk)' /proc/self/status\n"));
    // Spawned while both settings are in force. They are put back before the first assertion on
    // the result, so a failure cannot leave the other tests with a changed signal state.
    auto process = PtyProcess::spawn("/");
    ::sigaction(SIGPIPE, &previous_action, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    ASSERT_TRUE(process);
    auto output = collector(*process);
    // grep exits by itself, so reading until the terminal reports an error collects everything it
    // printed.
    output.wait_for_error();
    // Signal n is bit n - 1: an inherited ignored SIGPIPE (13) would show as 1000 at the end of
    // SigIgn.
    EXPECT_EQ(output.output(), "SigBlk:\t0000000000000000\r\nSigIgn:\t0000000000000000\r\n");
}

TEST(PtyProcess, StartsInTheWorkingDirectoryOrWhereTheHostIsWhenItCannotBeEntered)
{
    TempDir dir("pty-cwd");
    ScopedEnv shell("SHELL", dir.script("pwd-shell", "printf '<%s>' \"$(pwd)\"\nexec sleep 1000\n"));
    std::filesystem::create_directory(dir.path() / "work dir");
    // The expected path of the existing folder is made canonical because the temporary directory
    // may be reached through a symbolic link, which `pwd` can print resolved. The missing folder
    // must lead to the test's own current directory.
    struct Case {
        std::string directory;
        std::string expected;
    } cases[] = {
        { (dir.path() / "work dir").string(), std::filesystem::canonical(dir.path() / "work dir").string() },
        { (dir.path() / "missing").string(), std::filesystem::current_path().string() },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.directory);
        auto process = PtyProcess::spawn(each.directory);
        ASSERT_TRUE(process) << process.error().message;
        auto output = collector(*process);
        ASSERT_TRUE(output.wait_for(">"));
        EXPECT_EQ(output.output(), "<" + each.expected + ">");
    }

    // The explicit length of 10 covers the NUL and the text after it. Built from the literal
    // alone, the view would end at the NUL and name plain /tmp, a valid directory.
    auto refused = PtyProcess::spawn(std::string_view("/tmp\0/evil", 10));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "the working directory contains a NUL character");
}

TEST(PtyProcess, AShellThatCannotBeExecutedSaysSoInTheTerminalAndEnds)
{
    TempDir dir("pty-broken");
    // Both are executable files, so they are chosen, but the system cannot run them.
    struct Case {
        std::string shell;
        std::string content;
        std::string reason;
    } cases[] = {
        { (dir.path() / "no-interpreter").string(), "#!/nonexistent/interpreter\n", "No such file or directory" },
        { (dir.path() / "not-a-program").string(),
          "\x7F"
          "ELF garbage",
          "Exec format error" },
    };
    for (const Case& each : cases) {
        // The temporary stream closes at the end of this statement. A file still open for writing
        // could not be executed and would fail with a different reason than the expected one.
        std::ofstream(each.shell) << each.content;
        ::chmod(each.shell.c_str(), 0755);
    }
    for (const Case& each : cases) {
        SCOPED_TRACE(each.shell);
        ScopedEnv shell("SHELL", each.shell);
        auto process = PtyProcess::spawn("/");
        // The spawn itself succeeds here, since the failure to execute happens in the child and
        // reaches the user as terminal text.
        ASSERT_TRUE(process) << process.error().message;
        auto output = collector(*process);
        // On Linux, reading the master gives EIO once nothing holds the other end open. That error
        // is the normal sign of an ended shell, and it comes after the remaining output.
        EXPECT_EQ(output.wait_for_error(), "Input/output error (os error 5)");
        EXPECT_EQ(output.output(), "brindlewick: cannot start " + each.shell + ": " + each.reason + "\r\n");
    }
}

TEST(PtyProcess, WriteGivesUpWhenTheShellTakesNoInputForTheStallLimit)
{
    TempDir dir("pty-stall");
    // Raw mode lets unread input pile up until the terminal takes no more; with line editing on,
    // the excess of an overlong line could be thrown away instead. R is printed after `stty`, so
    // waiting for it ensures the mode is set before the write.
    ScopedEnv shell("SHELL", dir.script("deaf", "stty raw -echo\nprintf R\nexec sleep 1000\n"));
    auto process = PtyProcess::spawn("/");
    ASSERT_TRUE(process);
    auto output = collector(*process);
    ASSERT_TRUE(output.wait_for("R"));

    // Far more than the terminal buffers, so the write is certain to stall partway.
    std::string megabyte(1 << 20, 'x');
    auto written = process->write(megabyte, std::chrono::milliseconds(100));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().number, EAGAIN);
    EXPECT_EQ(written.error().message,
              "the shell did not read its input for 100 ms: Resource temporarily unavailable (os error 11)");
    // Nothing has to be passed on, so an empty write succeeds even with the input buffer full.
    EXPECT_TRUE(process->write(""));
}

TEST(PtyProcess, EndingCollectsTheShellSoNoZombieStays)
{
    TempDir dir("pty-reap");
    // The cases differ in what ends the shell: the hang-up, SIGTERM, or its own exit beforehand.
    // As the terminal echoes input, RE''ADY is typed with quotes so that READY appears only when
    // the shell has run the command.
    struct Case {
        const char* name;
        std::string shell;
        std::string typed; // input that makes the running shell print `ready`
        std::string ready; // "" for a shell that exits by itself
    } cases[] = {
        // An interactive shell ignores SIGTERM; the hang-up of its terminal ends it.
        { "interactive shell", "/bin/sh", "echo RE''ADY\n", "READY" },
        { "program that ends on SIGTERM", dir.script("sleeper", "printf R\nexec sleep 1000\n"), "", "R" },
        { "shell that had already exited", dir.script("quitter", "exit 3\n"), "", "" },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ScopedEnv shell("SHELL", each.shell);
        // Declared outside the block below, whose end destroys the process, so that the pid can
        // still be checked afterwards.
        pid_t pid;
        {
            auto process = PtyProcess::spawn("/");
            ASSERT_TRUE(process);
            pid = process->pid();
            ASSERT_GT(pid, 0);
            if (each.ready.empty()) {
                // Until it is ended the exited shell is kept as a zombie, so its pid cannot be reused.
                EXPECT_TRUE(eventually([&] {
                    // In this file the state letter follows the command name in parentheses, so ")
                    // Z " marks a zombie.
                    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
                    std::string line;
                    std::getline(stat, line);
                    return line.find(") Z ") != std::string::npos;
                }));
            } else {
                // The sleeper has nothing to type; its empty string makes this a write of no
                // bytes.
                ASSERT_TRUE(process->write(each.typed));
                auto output = collector(*process);
                ASSERT_TRUE(output.wait_for(each.ready)) << output.output();
            }
        }
        // The shell is collected in the background after the destructor returns, so the check is
        // repeated until it holds.
        EXPECT_TRUE(eventually([&] { return !process_exists(pid); })) << "pid " << pid << " was not collected";
    }
}

TEST(PtyProcess, AMovedProcessIsEndedOnceByItsLastOwner)
{
    TempDir dir("pty-move");
    ScopedEnv shell("SHELL", dir.script("echoer", "exec cat\n"));
    auto spawned = PtyProcess::spawn("/");
    ASSERT_TRUE(spawned);
    pid_t pid = spawned->pid();
    std::optional<PtyProcess> owner;
    {
        // Ownership passes through two moves. `moved` is destroyed at the end of this block and
        // `spawned` stays behind emptied, so the checks that follow would fail if either had still
        // ended the shell.
        PtyProcess moved = std::move(*spawned);
        owner.emplace(std::move(moved));
    }
    // The moved-from objects ended nothing: the program still answers through the terminal.
    EXPECT_EQ(owner->pid(), pid);
    ASSERT_TRUE(owner->resize(100, 30));
    ASSERT_TRUE(owner->write("ping\n"));
    auto output = collector(*owner);
    // The first ping is the terminal's echo of the input, the second is the output of `cat`. Both
    // end in \r\n because the terminal expands each newline.
    EXPECT_TRUE(output.wait_for("ping\r\nping\r\n")) << output.output();
    // Destroys the last owner, and this time the shell has to go.
    owner.reset();
    EXPECT_TRUE(eventually([&] { return !process_exists(pid); }));
}

TEST(PtyProcess, TheShellHoldsOnlyItsTerminal)
{
    // Descriptors the host opened without close-on-exec (a library's file, a socket), one of them
    // far above the others.
    UniqueFd file(::open("/dev/null", O_RDONLY));
    ASSERT_TRUE(file);
    // F_DUPFD returns the lowest free descriptor from 700 up and leaves close-on-exec off, so the
    // copy would reach the shell if descriptors were not closed there. A cleanup that stopped at a
    // low number would miss it.
    UniqueFd high(::fcntl(file.get(), F_DUPFD, 700));
    ASSERT_GE(high.get(), 700);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    UniqueFd pipe_read(fds[0]), pipe_write(fds[1]);

    TempDir dir("pty-fds");
    ScopedEnv shell("SHELL", dir.script("holder", "printf R\nexec sleep 1000\n"));
    auto process = PtyProcess::spawn("/");
    ASSERT_TRUE(process) << process.error().message;
    auto output = collector(*process);
    ASSERT_TRUE(output.wait_for("R"));
    std::string proc = "/proc/" + std::to_string(process->pid());
    // Until `exec` takes effect, the shell interpreting the script holds the script file open,
    // which would count as an extra descriptor.
    ASSERT_TRUE(eventually([&] {
        std::ifstream comm(proc + "/comm");
        std::string name;
        return std::getline(comm, name) && name == "sleep";
    })) << "the script's own descriptor is gone only once it has executed its program";

    // The program's own start (the loader reading its libraries, the locale) opens and closes
    // descriptors for a moment; an inherited one would stay for good.
    std::set<std::string> held;
    // The set is cleared on every attempt, so it reflects one look at the directory. Comparing for
    // equality also catches a missing standard descriptor, and the last set seen is printed on
    // failure.
    EXPECT_TRUE(eventually([&] {
        held.clear();
        for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd"))
            held.insert(entry.path().filename().string());
        return held == std::set<std::string> { "0", "1", "2" };
    })) << "the program holds "
        << ::testing::PrintToString(held);
}
