#include "terminal/terminal_manager.h"

#include "../../pty/tests/shell_session.h"

#include <gtest/gtest.h>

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
    void SetUp() override { terminal::register_terminal_commands(table, manager); }

    json call(std::string_view name, const json& arguments)
    {
        auto result = table.call(name, arguments);
        return result ? *result : json("error: " + result.error());
    }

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
        EXPECT_EQ(call("write_to_pty", { { "id", id }, { "data", "echo \"<" + tag + "\"" + command + "\">\"\n" } }),
                  json(nullptr));
        auto collected = output(id);
        std::regex answer("<" + tag + "([^>\"]*)>");
        std::smatch match;
        bool found = collected.wait_until([&](const std::string& text) { return std::regex_search(text, answer); });
        EXPECT_TRUE(found) << "no answer to " << command << " in: " << collected.output();
        std::string text = collected.output();
        return found && std::regex_search(text, match, answer) ? match[1].str() : std::string();
    }

    pid_t shell_pid(const std::string& id) { return std::stoi(ask(id, "pid", "$$")); }

    TempDir dir { "terminal" };
    ScopedEnv shell { "SHELL", "/bin/sh" };
    terminal::TerminalManager manager;
    CommandTable table;
};

// Live processes that were started as `argv0`.
int processes_started_as(const std::string& argv0)
{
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

TEST_F(Terminals, SpawnTwiceStartsOneShellAndKeepsItsDirectory)
{
    fs::create_directory(dir.path() / "first");
    fs::create_directory(dir.path() / "second");
    std::string unique_shell = (dir.path() / "bw-once-sh").string();
    fs::create_symlink("/bin/sh", unique_shell);
    ScopedEnv shell("SHELL", unique_shell);

    EXPECT_EQ(call("spawn_shell", { { "id", "t1" }, { "cwd", (dir.path() / "first").string() } }), json(true));
    EXPECT_EQ(call("spawn_shell", { { "id", "t1" }, { "cwd", (dir.path() / "second").string() } }), json(false));
    EXPECT_EQ(ask("t1", "cwd", "$(pwd)"), fs::canonical(dir.path() / "first").string());
    EXPECT_EQ(processes_started_as(unique_shell), 1);
}

TEST_F(Terminals, WithoutCwdTheShellStartsInHomeOrInRoot)
{
    fs::create_directory(dir.path() / "home");
    std::string home = fs::canonical(dir.path() / "home").string();
    struct Case {
        const char* name;
        std::optional<std::string> home;
        json arguments;
        std::string expected;
    } cases[] = {
        { "HOME set, no cwd key", home, { { "id", "h1" } }, home },
        { "HOME set, cwd null", home, { { "id", "h2" }, { "cwd", nullptr } }, home },
        { "HOME unset", std::nullopt, { { "id", "h3" } }, "/" },
        { "HOME not UTF-8", "/tmp/\xFF", { { "id", "h4" } }, "/" },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ScopedEnv home_variable("HOME", each.home);
        ASSERT_EQ(call("spawn_shell", each.arguments), json(true));
        EXPECT_EQ(ask(each.arguments["id"], "cwd", "$(pwd)"), each.expected);
    }
}

TEST_F(Terminals, AWorkingDirectoryWithNulIsRefusedAndNothingIsRegistered)
{
    EXPECT_EQ(call("spawn_shell", { { "id", "nul" }, { "cwd", std::string("/tmp\0x", 6) } }),
              json("error: the working directory contains a NUL character"));
    EXPECT_EQ(call("detach_terminal", { { "id", "nul" } }), json(false));
}

TEST_F(Terminals, ResizeIsSeenByTheProgramInTheShell)
{
    ASSERT_EQ(call("spawn_shell", { { "id", "r" } }), json(true));
    EXPECT_EQ(ask("r", "size", "$(stty size)"), "40 120");
    EXPECT_EQ(call("resize_pty", { { "id", "r" }, { "cols", 100 }, { "rows", 30 } }), json(nullptr));
    EXPECT_EQ(ask("r", "size", "$(stty size)"), "30 100");

    // A size out of range is an argument error and leaves the terminal alone.
    EXPECT_TRUE(call("resize_pty", { { "id", "r" }, { "cols", 70000 }, { "rows", 30 } }).get<std::string>().starts_with("error: "));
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
    EXPECT_EQ(call("read_from_pty", { { "id", "k" } }), json(""));
    EXPECT_EQ(call("detach_terminal", { { "id", "k" } }), json(false));
    EXPECT_TRUE(eventually([&] { return !process_exists(pid); })) << "shell " << pid << " stayed behind";

    EXPECT_EQ(call("spawn_shell", { { "id", "k" } }), json(true));
    EXPECT_NE(shell_pid("k"), pid);
    EXPECT_TRUE(process_exists(later));
}

TEST_F(Terminals, AShellThatExitsStaysRegisteredUntilKilled)
{
    ASSERT_EQ(call("spawn_shell", { { "id", "x" } }), json(true));
    pid_t pid = shell_pid("x");
    ASSERT_EQ(call("write_to_pty", { { "id", "x" }, { "data", "exit\n" } }), json(nullptr));

    auto collected = output("x");
    EXPECT_EQ(collected.wait_for_error(), "Input/output error (os error 5)");
    EXPECT_EQ(call("detach_terminal", { { "id", "x" } }), json(true));
    EXPECT_EQ(call("read_from_pty", { { "id", "x" } }), json("error: Input/output error (os error 5)"));

    EXPECT_EQ(call("kill_shell", { { "id", "x" } }), json(nullptr));
    EXPECT_EQ(call("detach_terminal", { { "id", "x" } }), json(false));
    EXPECT_TRUE(eventually([&] { return !process_exists(pid); }));
}

TEST_F(Terminals, LongInputReachesASlowReaderWholeAndInOrder)
{
    ASSERT_EQ(call("spawn_shell", { { "id", "w" } }), json(true));
    fs::path received = dir.path() / "received";
    // Raw mode passes every byte as it is; dd takes 64 KiB at a time with pauses in between.
    std::string reader = "stty raw -echo; printf 'RE''ADY'; i=0; while [ $i -lt 16 ]; do "
                         "dd bs=65536 count=1 iflag=fullblock 2>/dev/null; sleep 0.02; i=$((i+1)); done > '"
        + received.string() + "'; stty sane; printf 'DO''NE'\n";
    ASSERT_EQ(call("write_to_pty", { { "id", "w" }, { "data", reader } }), json(nullptr));
    auto collected = output("w");
    ASSERT_TRUE(collected.wait_for("READY")) << collected.output();

    std::string data(1 << 20, ' ');
    std::uint32_t state = 12345;
    for (char& byte : data) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>('!' + (state >> 16) % 94);
    }
    EXPECT_EQ(call("write_to_pty", { { "id", "w" }, { "data", data } }), json(nullptr));
    ASSERT_TRUE(collected.wait_for("DONE")) << collected.output();
    std::ifstream file(received, std::ios::binary);
    std::string arrived((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(arrived.size(), data.size());
    EXPECT_TRUE(arrived == data) << "the input arrived changed or out of order";
}

TEST_F(Terminals, UnknownIdsAreNoErrors)
{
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
    pid_t pid = shell_pid("p");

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
    EXPECT_EQ(::kill(pid, 0), 0) << "the session's shell was ended";
}
