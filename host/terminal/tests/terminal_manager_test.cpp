/*
 * Drives the terminal commands through a command table against real shells, checking the JSON
 * answers, the text the shells print and which processes are left. The fixture gives each test its
 * own manager, and ask() is the basic probe: it makes a shell print a value between markers and
 * reads until that value shows up. The tests of long input share one sequence: start a program
 * that does not read yet, wait for READY, queue the input, create the `go` file, then wait for
 * DONE. Shell output and process exits arrive asynchronously, so they are polled for and not
 * expected at once.
 */
#include "terminal/terminal_manager.h"

#include "../../pty/tests/shell_session.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <stdexcept>

using namespace bw;
using namespace bw::testing;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class Terminals : public ::testing::Test {
protected:
    // The members are already constructed here, so SHELL points at /bin/sh before any test spawns
    // a shell.
    void SetUp() override { terminal::register_terminal_commands(table, manager); }

    // Folds an error into a JSON string starting with "error: ", so one comparison covers both
    // outcomes. output() goes to the table directly, because a successful read is a string as well
    // and has to be told apart from a failure.
    json call(std::string_view name, const json& arguments)
    {
        auto result = table.call(name, arguments);
        return result ? *result : json("error: " + result.error());
    }

    // The collector's reader takes a copy of `id`, since it outlives this call, but holds `this`,
    // so a collector must not outlive the fixture.
    OutputCollector output(const std::string& id)
    {
        return OutputCollector([this, id]() -> std::expected<std::string, std::string> {
            auto result = table.call("read_from_pty", { { "id", id } });
            if (!result)
                return std::unexpected(result.error());
            return result->get<std::string>();
        });
    }

    // Types `command` into the shell and returns what it prints between "<" + tag and ">".
    // The typed line is echoed with the quotes that keep the echo from matching.
    std::string ask(const std::string& id, const std::string& tag, const std::string& command)
    {
        // With tag "pid" and command "$$" the shell receives echo "<pid"$$">" and prints something
        // like <pid1234>, from which 1234 is returned. In the echoed line a quote follows <pid,
        // and the pattern below admits no quote there. An answer that itself contains a quote or
        // ">" cannot be matched.
        EXPECT_EQ(call("write_to_pty", { { "id", id }, { "data", "echo \"<" + tag + "\"" + command + "\">\"\n" } }),
                  json(nullptr));
        // A new collector for each question keeps an earlier answer under the same tag, such as
        // the first "size", from being taken for the new one.
        auto collected = output(id);
        std::regex answer("<" + tag + "([^>\"]*)>");
        std::smatch match;
        bool found = collected.wait_until([&](const std::string& text) { return std::regex_search(text, answer); });
        EXPECT_TRUE(found) << "no answer to " << command << " in: " << collected.output();
        // The match refers into the string it was found in, so the text needs a name that lives
        // until match[1] has been copied out.
        std::string text = collected.output();
        return found && std::regex_search(text, match, answer) ? match[1].str() : std::string();
    }

    // The shell expands $$ to its own process id. Without an answer ask() returns an empty string
    // and std::stoi throws, which fails the test.
    pid_t shell_pid(const std::string& id) { return std::stoi(ask(id, "pid", "$$")); }

    // Members are destroyed in reverse order: the table goes before the manager its commands use,
    // and the manager ends its shells before the directory is removed.
    TempDir dir { "terminal" };
    ScopedEnv shell { "SHELL", "/bin/sh" };
    terminal::TerminalManager manager;
    CommandTable table;
};

// Live processes that were started as `argv0`.
int processes_started_as(const std::string& argv0)
{
    // The arguments in /proc/<pid>/cmdline are separated by NUL, so reading up to the first one
    // gives argv[0]. Entries that are no processes have no such file, and it is empty for a
    // process that has exited but was not collected, so neither is counted.
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string first;
        if (std::getline(cmdline, first, '\0') && first == argv0)
            ++count;
    }
    return count;
}

}

// The second spawn under a registered id answers false and changes nothing: the shell still
// reports the first directory, and only one process exists.
TEST_F(Terminals, SpawnTwiceStartsOneShellAndKeepsItsDirectory)
{
    fs::create_directory(dir.path() / "first");
    fs::create_directory(dir.path() / "second");
    // The link's path lies in this test's own directory, so counting processes by that name cannot
    // pick up other shells on the machine.
    std::string unique_shell = (dir.path() / "bw-once-sh").string();
    fs::create_symlink("/bin/sh", unique_shell);
    ScopedEnv shell("SHELL", unique_shell);

    EXPECT_EQ(call("spawn_shell", { { "id", "t1" }, { "cwd", (dir.path() / "first").string() } }), json(true));
    EXPECT_EQ(call("spawn_shell", { { "id", "t1" }, { "cwd", (dir.path() / "second").string() } }), json(false));
    EXPECT_EQ(ask("t1", "cwd", "$(pwd)"), fs::canonical(dir.path() / "first").string());
    EXPECT_EQ(processes_started_as(unique_shell), 1);
}

// Checks the order in which a start directory is chosen: HOME, then the user database, and "/"
// when HOME is set but is not valid UTF-8.
TEST_F(Terminals, WithoutCwdTheShellStartsInHomeOrInRoot)
{
    fs::create_directory(dir.path() / "home");
    std::string home = fs::canonical(dir.path() / "home").string();
    passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    std::string account_home = fs::canonical(account->pw_dir).string();
    struct Case {
        const char* name;
        // No value means that HOME is unset while the case runs.
        std::optional<std::string> home;
        json arguments;
        std::string expected;
    } cases[] = {
        { "HOME set, no cwd key", home, { { "id", "h1" } }, home },
        { "HOME set, cwd null", home, { { "id", "h2" }, { "cwd", nullptr } }, home },
        { "HOME unset: the user database's home", std::nullopt, { { "id", "h3" } }, account_home },
        { "HOME not UTF-8", "/tmp/\xFF", { { "id", "h4" } }, "/" },
    };
    // Every case uses an id of its own, because the shells of earlier cases stay registered and a
    // repeated id would answer false.
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ScopedEnv home_variable("HOME", each.home);
        ASSERT_EQ(call("spawn_shell", each.arguments), json(true));
        EXPECT_EQ(ask(each.arguments["id"], "cwd", "$(pwd)"), each.expected);
    }
}

// An unusable folder does not make spawn_shell fail: it answers true and the shell starts in HOME
// instead.
TEST_F(Terminals, AFolderThatIsNoFolderStartsTheShellAtHome)
{
    fs::create_directory(dir.path() / "home");
    std::string home = fs::canonical(dir.path() / "home").string();
    ScopedEnv home_variable("HOME", home);
    std::ofstream(dir.path() / "a-file") << "x";
    struct Case {
        const char* name;
        std::string cwd;
    } cases[] = {
        { "a folder deleted since", (dir.path() / "deleted").string() },
        { "a file", (dir.path() / "a-file").string() },
        { "a relative path", "build" },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        std::string id = "f" + std::to_string(i);
        ASSERT_EQ(call("spawn_shell", { { "id", id }, { "cwd", cases[i].cwd } }), json(true));
        EXPECT_EQ(ask(id, "cwd", "$(pwd)"), home);
    }
}

TEST_F(Terminals, ShellFactsNameEachShellAndItsForegroundProgram)
{
    ASSERT_EQ(call("spawn_shell", { { "id", "a" }, { "cwd", dir.path().string() } }), json(true));
    ASSERT_EQ(call("spawn_shell", { { "id", "b" }, { "cwd", dir.path().string() } }), json(true));
    pid_t a = shell_pid("a");
    pid_t b = shell_pid("b");
    ASSERT_EQ(call("write_to_pty", { { "id", "b" }, { "data", "sleep 30\n" } }), json(nullptr));
    std::vector<terminal::ShellFacts> facts;
    // The shell needs a moment to start sleep, so the facts are fetched again until they show it.
    // A failed fetch counts as an empty list, and the size is checked before facts[1] is touched.
    EXPECT_TRUE(eventually([&] {
        (void)call("read_from_pty", { { "id", "b" } }); // as a pane reads, which keeps the activity looking
        facts = manager.shell_facts().value_or(std::vector<terminal::ShellFacts> {});
        return facts.size() == 2 && facts[1].program == "sleep";
    })) << (facts.size() == 2 ? facts[1].program : "");
    ASSERT_EQ(facts.size(), 2u);
    EXPECT_EQ(facts[0].id, "a");
    EXPECT_EQ(facts[0].shell, a);
    // Shell "a" sits at its prompt: -1 and an empty name say that no program runs in front of it.
    EXPECT_EQ(facts[0].foreground, -1);
    EXPECT_EQ(facts[0].program, "");
    EXPECT_EQ(facts[1].shell, b);
    EXPECT_GT(facts[1].foreground, 0);
    // An interactive shell runs a job in a process group of its own, so the foreground id differs
    // from the shell's.
    EXPECT_NE(facts[1].foreground, b);
}

TEST_F(Terminals, AWorkingDirectoryWithNulIsRefusedAndNothingIsRegistered)
{
    // The explicit length of 6 keeps the NUL and the "x" after it; built from the literal alone,
    // the string would end at "/tmp".
    EXPECT_EQ(call("spawn_shell", { { "id", "nul" }, { "cwd", std::string("/tmp\0x", 6) } }),
              json("error: invalid args `cwd` for command `spawn_shell`: a path must not contain a NUL character"));
    // detach_terminal answers whether an id is registered, so false shows that the refused spawn
    // left no entry behind.
    EXPECT_EQ(call("detach_terminal", { { "id", "nul" } }), json(false));
}

TEST_F(Terminals, ResizeIsSeenByTheProgramInTheShell)
{
    ASSERT_EQ(call("spawn_shell", { { "id", "r" } }), json(true));
    // stty prints rows before columns: a new terminal has 40 rows and 120 columns. The resize
    // below names cols first, so 100 by 30 reads back as "30 100".
    EXPECT_EQ(ask("r", "size", "$(stty size)"), "40 120");
    EXPECT_EQ(call("resize_pty", { { "id", "r" }, { "cols", 100 }, { "rows", 30 } }), json(nullptr));
    EXPECT_EQ(ask("r", "size", "$(stty size)"), "30 100");

    // A size out of range is an argument error and leaves the terminal alone.
    EXPECT_TRUE(call("resize_pty", { { "id", "r" }, { "cols", 70000 }, { "rows", 30 } })
                    .get<std::string>()
                    .starts_with("error: "));
    // 70000 does not fit the 16-bit fields of a terminal size; cut down to them it would become
    // 4464. The unchanged answer shows that no such value was applied.
    EXPECT_EQ(ask("r", "size", "$(stty size)"), "30 100");
}

TEST_F(Terminals, KillEndsTheSessionCollectsTheShellAndFreesTheId)
{
    ASSERT_EQ(call("spawn_shell", { { "id", "k" } }), json(true));
    pid_t pid = shell_pid("k");
    // A shell started later must not keep the first one's terminal open, or killing the first
    // would not hang it up (an interactive shell ignores SIGTERM).
    ASSERT_EQ(call("spawn_shell", { { "id", "later" } }), json(true));
    pid_t later = shell_pid("later");

    EXPECT_EQ(call("kill_shell", { { "id", "k" } }), json(nullptr));
    // Once killed, the id behaves like one that never existed: reading gives an empty string and
    // no error.
    EXPECT_EQ(call("read_from_pty", { { "id", "k" } }), json(""));
    EXPECT_EQ(call("detach_terminal", { { "id", "k" } }), json(false));
    // The shell ends and is collected asynchronously, so its disappearance is polled for.
    EXPECT_TRUE(eventually([&] { return !process_exists(pid); })) << "shell " << pid << " stayed behind";

    EXPECT_EQ(call("spawn_shell", { { "id", "k" } }), json(true));
    // The freed id gets a new shell with a new process id, while the shell under "later" must have
    // survived the kill.
    EXPECT_NE(shell_pid("k"), pid);
    EXPECT_TRUE(process_exists(later));
}

TEST_F(Terminals, AShellThatExitsStaysRegisteredUntilKilled)
{
    ASSERT_EQ(call("spawn_shell", { { "id", "x" } }), json(true));
    pid_t pid = shell_pid("x");
    ASSERT_EQ(call("write_to_pty", { { "id", "x" }, { "data", "exit\n" } }), json(nullptr));

    auto collected = output("x");
    // On Linux, reading the master side of a terminal fails with EIO, error 5, once no process
    // holds the other side open.
    EXPECT_EQ(collected.wait_for_error(), "Input/output error (os error 5)");
    // Detaching answers true and keeps the session: the next read still reports the I/O error,
    // where an unknown id would give an empty string.
    EXPECT_EQ(call("detach_terminal", { { "id", "x" } }), json(true));
    EXPECT_EQ(call("read_from_pty", { { "id", "x" } }), json("error: Input/output error (os error 5)"));

    // Killing a session whose shell has already exited succeeds too, and it is this call that
    // frees the id.
    EXPECT_EQ(call("kill_shell", { { "id", "x" } }), json(nullptr));
    EXPECT_EQ(call("detach_terminal", { { "id", "x" } }), json(false));
    EXPECT_TRUE(eventually([&] { return !process_exists(pid); }));
}

// Printable bytes in a pattern that shows reordering or loss.
std::string paste_of(std::size_t size, std::uint32_t seed)
{
    std::string data(size, ' ');
    for (char& byte : data) {
        // A linear congruential step; the unsigned 32-bit arithmetic wraps by definition, so a
        // seed gives the same text everywhere.
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly, so the upper 16 are used. The remainder
        // 0 to 93 maps to '!' through '~'. Seed 1 becomes 1103527590, whose upper half is 16838;
        // modulo 94 that is 12, so the first byte is '-'.
        byte = static_cast<char>('!' + (seed >> 16) % 94);
    }
    return data;
}

// A file that cannot be opened gives an empty string, which then fails the comparison in the
// calling test.
std::string file_text(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>() };
}

// A program that, once `go` exists, copies `count` bytes of its input to `file` and to the terminal,
// like `tee`: it stops reading whenever nobody reads the terminal's output.
std::string echoing_reader(std::size_t count, const fs::path& file, const fs::path& go)
{
    // Raw mode passes every byte as it is, both ways.
    return "stty raw -echo; printf 'RE''ADY'; while [ ! -e '" + go.string() + "' ]; do sleep 0.01; done; head -c " +
           std::to_string(count) + " | tee '" + file.string() + "'; printf 'DO''NE'\n";
}

TEST_F(Terminals, LongInputIsQueuedAtOnceAndReachesAnEchoingProgramWholeAndInOrder)
{
    ASSERT_EQ(call("spawn_shell", { { "id", "w" } }), json(true));
    fs::path received = dir.path() / "received", go = dir.path() / "go";
    // The reading program stops after an exact count, here 1048576 + 15 = 1048591 bytes. A lost
    // byte would leave it waiting, and DONE would never come.
    std::string paste = paste_of(1 << 20, 12345), typed = "after the paste";
    ASSERT_EQ(
        call("write_to_pty", { { "id", "w" }, { "data", echoing_reader(paste.size() + typed.size(), received, go) } }),
        json(nullptr));
    auto collected = output("w");
    // The command spells the word as 'RE''ADY', so the echo of the typed line does not match; only
    // the output of printf does, and by then the terminal is in raw mode.
    ASSERT_TRUE(collected.wait_for("READY")) << collected.output();
    // Drops the prompt and READY, so that the output checked at the end starts with the first
    // echoed byte.
    collected.clear();

    // The program reads nothing yet, so both writes can only return because they do not wait.
    EXPECT_EQ(call("write_to_pty", { { "id", "w" }, { "data", paste } }), json(nullptr));
    EXPECT_EQ(call("write_to_pty", { { "id", "w" }, { "data", typed } }), json(nullptr));
    std::ofstream(go).close();

    // Waiting also reads the terminal, and that is what lets tee go on: with nobody reading, it
    // would block on its output and stop taking input.
    ASSERT_TRUE(collected.wait_for("DONE", 60s)) << collected.output().size() << " bytes of output";
    std::string arrived = file_text(received);
    EXPECT_EQ(arrived.size(), paste.size() + typed.size());
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both megabyte strings on a
    // mismatch.
    EXPECT_TRUE(arrived == paste + typed) << "the input arrived changed or out of order";
    EXPECT_TRUE(collected.output().starts_with(paste + typed + "DONE")) << "the echo differs from the input";
}

TEST_F(Terminals, InputBeyondTheLimitIsRefusedWholeAndTheRestArrives)
{
    constexpr std::size_t limit = 1 << 20;
    // The limit is a constructor argument, so this test needs its own manager and table, and its
    // own versions of the fixture's helpers.
    terminal::TerminalManager small(limit);
    CommandTable commands;
    terminal::register_terminal_commands(commands, small);
    auto write = [&](const std::string& data) {
        auto result = commands.call("write_to_pty", { { "id", "q" }, { "data", data } });
        return result ? *result : json("error: " + result.error());
    };
    ASSERT_TRUE(commands.call("spawn_shell", { { "id", "q" } }));
    OutputCollector collected([&]() -> std::expected<std::string, std::string> {
        auto result = commands.call("read_from_pty", { { "id", "q" } });
        if (!result)
            return std::unexpected(result.error());
        return result->get<std::string>();
    });

    fs::path received = dir.path() / "received", go = dir.path() / "go";
    // The first text leaves 1000 bytes of room, the second fills the whole limit by itself and
    // cannot fit behind it, and the 7 bytes of the last one still can.
    std::string first = paste_of(limit - 1000, 1), refused = paste_of(limit, 2), last = "the end";
    ASSERT_EQ(write(echoing_reader(first.size() + last.size(), received, go)), json(nullptr));
    ASSERT_TRUE(collected.wait_for("READY")) << collected.output();
    collected.clear();

    EXPECT_EQ(write(first), json(nullptr));
    json answer = write(refused);
    ASSERT_TRUE(answer.is_string()) << answer;
    // The number of waiting bytes is left open, because the terminal may already have taken part
    // of the first text out of the queue.
    EXPECT_TRUE(std::regex_match(answer.get<std::string>(),
                                 std::regex("error: the terminal takes no more input: 1 MiB may wait for the program "
                                            "in it to read them, and \\d+ bytes are waiting")))
        << answer;
    EXPECT_EQ(write(last), json(nullptr));
    std::ofstream(go).close();

    ASSERT_TRUE(collected.wait_for("DONE", 60s)) << collected.output().size() << " bytes of output";
    // The program stops after the length of the first and last texts together, so even one byte of
    // the refused text would show up in the file.
    EXPECT_TRUE(file_text(received) == first + last) << "the refused input was partly written, or input was lost";
}

TEST_F(Terminals, KillingASessionDropsItsQueuedInputAndTheOthersAreStillFed)
{
    ASSERT_EQ(call("spawn_shell", { { "id", "deaf" } }), json(true));
    ASSERT_EQ(call("spawn_shell", { { "id", "reader" } }), json(true));
    // `never` is not created, so the program in "deaf" stays in its waiting loop and reads none of
    // its input.
    fs::path received = dir.path() / "received", go = dir.path() / "go", never = dir.path() / "never";
    std::string paste = paste_of(300000, 7);
    ASSERT_EQ(
        call("write_to_pty", { { "id", "deaf" }, { "data", echoing_reader(paste.size(), dir.path() / "x", never) } }),
        json(nullptr));
    ASSERT_EQ(call("write_to_pty", { { "id", "reader" }, { "data", echoing_reader(paste.size(), received, go) } }),
              json(nullptr));
    auto deaf = output("deaf"), reader = output("reader");
    ASSERT_TRUE(deaf.wait_for("READY")) << deaf.output();
    ASSERT_TRUE(reader.wait_for("READY")) << reader.output();
    reader.clear();

    // The session that does not read is given its input first, so the other one is served only if
    // a stuck queue does not hold up the rest.
    EXPECT_EQ(call("write_to_pty", { { "id", "deaf" }, { "data", paste } }), json(nullptr));
    EXPECT_EQ(call("write_to_pty", { { "id", "reader" }, { "data", paste } }), json(nullptr));
    EXPECT_EQ(call("kill_shell", { { "id", "deaf" } }), json(nullptr));
    std::ofstream(go).close();
    ASSERT_TRUE(reader.wait_for("DONE", 60s)) << reader.output().size() << " bytes of output";
    EXPECT_TRUE(file_text(received) == paste);

    // A manager that ends with input still queued stops its feeder and ends its sessions.
    {
        terminal::TerminalManager ending;
        ASSERT_TRUE(ending.spawn_shell("deaf", std::nullopt));
        ASSERT_TRUE(ending.write_to_pty("deaf", "stty raw -echo; exec sleep 1000\n"));
        // sleep reads no input, so this text cannot drain. If the destructor waited for the queue
        // to empty, the test would hang at the end of this block.
        ASSERT_TRUE(ending.write_to_pty("deaf", paste));
    }
}

TEST_F(Terminals, UnknownIdsAreNoErrors)
{
    // The expected value is each command's neutral answer: null for write, resize and kill, an
    // empty string for read, false for detach.
    struct Case {
        const char* command;
        json arguments;
        json expected;
    } cases[] = {
        { "write_to_pty", { { "id", "none" }, { "data", "ls\n" } }, nullptr },
        { "write_to_pty", { { "id", "none" }, { "data", std::string(5000, 'a') } }, nullptr },
        { "write_to_pty", { { "id", "none" }, { "data", "" } }, nullptr },
        { "read_from_pty", { { "id", "none" } }, "" },
        { "resize_pty", { { "id", "none" }, { "cols", 80 }, { "rows", 24 } }, nullptr },
        { "kill_shell", { { "id", "none" } }, nullptr },
        { "detach_terminal", { { "id", "none" } }, false },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.command);
        EXPECT_EQ(call(each.command, each.arguments), each.expected);
    }
}

TEST_F(Terminals, APoisonedLockRefusesEveryCommandAndKeepsTheSessions)
{
    ASSERT_EQ(call("spawn_shell", { { "id", "p" } }), json(true));
    // The process id has to be asked for now, since reads and writes are refused once the lock is
    // poisoned.
    pid_t pid = shell_pid("p");

    // The exception passes through with_terminals to the caller and leaves the lock marked as
    // poisoned, which the commands below then report.
    EXPECT_THROW(manager.with_terminals([](terminal::TerminalManager::Terminals&) -> std::expected<void, std::string> {
        throw std::runtime_error("failed while holding the lock");
    }),
                 std::runtime_error);

    const json poisoned = "error: poisoned lock: another task failed inside";
    struct Case {
        const char* command;
        json arguments;
        json expected;
    } cases[] = {
        { "spawn_shell", { { "id", "q" } }, poisoned },
        { "write_to_pty", { { "id", "p" }, { "data", "exit\n" } }, poisoned },
        { "write_to_pty", { { "id", "p" }, { "data", "" } }, nullptr }, // returns before taking the lock
        { "read_from_pty", { { "id", "p" } }, poisoned },
        { "resize_pty", { { "id", "p" }, { "cols", 80 }, { "rows", 24 } }, poisoned },
        { "kill_shell", { { "id", "p" } }, poisoned },
        { "detach_terminal", { { "id", "p" } }, poisoned },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.command);
        EXPECT_EQ(call(each.command, each.arguments), each.expected);
    }
    // Signal 0 delivers nothing and only checks that the process exists. Neither the refused
    // "exit" nor the refused kill_shell may have reached the shell.
    EXPECT_EQ(::kill(pid, 0), 0) << "the session's shell was ended";
}
