#include "terminal/terminal_manager.h"

#include "../../pty/tests/shell_session.h"
#include "common/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>

using namespace bw;
using namespace bw::testing;
using nlohmann::json;
using ::testing::AnyOf;
using ::testing::ElementsAre;

namespace {

class RecordingSink : public EventSink {
public:
    void emit_all(std::string_view event, std::string_view payload) override
    {
        std::lock_guard guard(m_lock);
        if (event != "terminal-activity")
            return;
        if (!utf8::is_valid(payload))
            m_not_text.emplace_back(payload);
        else
            m_events.push_back(json::parse(payload));
    }
    std::vector<std::string> payloads_not_text()
    {
        std::lock_guard guard(m_lock);
        return m_not_text;
    }
    std::expected<void, std::string> emit_to(std::string_view, std::string_view, std::string_view) override
    {
        return {};
    }

    std::vector<json> of(const std::string& id)
    {
        std::lock_guard guard(m_lock);
        std::vector<json> out;
        for (const json& each : m_events) {
            if (each["id"] == id)
                out.push_back(each);
        }
        return out;
    }
    std::vector<std::string> states(const std::string& id)
    {
        std::vector<std::string> out;
        for (const json& each : of(id))
            out.push_back(each["state"]);
        return out;
    }

    // The program of the first report of `id` that names one.
    std::optional<std::string> program(const std::string& id)
    {
        for (const json& each : of(id)) {
            if (each["program"].is_string())
                return each["program"].get<std::string>();
        }
        return std::nullopt;
    }

private:
    std::mutex m_lock;
    std::vector<json> m_events;
    std::vector<std::string> m_not_text;
};

// The scripts' loops print every 0.2 s, far more often than the quiet time, so only a bell or a
// notification can make them wait.
constexpr auto quiet_after = 3s;

class ShellActivity : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { terminal::register_terminal_commands(table, manager); }

    json call(std::string_view name, const json& arguments)
    {
        auto result = table.call(name, arguments);
        return result ? *result : json("error: " + result.error());
    }
    void type(const std::string& id, const std::string& text)
    {
        ASSERT_EQ(call("write_to_pty", { { "id", id }, { "data", text } }), json(nullptr));
    }
    // Reads every terminal, as the windows do, until `done` holds.
    template <typename Done>
    bool pump(const std::vector<std::string>& ids, Done done, std::chrono::seconds timeout = 30s)
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            for (const std::string& id : ids)
                output[id] += call("read_from_pty", { { "id", id } }).get<std::string>();
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    std::string last_state(const std::string& id)
    {
        auto states = sink.states(id);
        return states.empty() ? "" : states.back();
    }

    TempDir dir { "activity" };
    ScopedEnv home { "HOME", dir.path().string() };
    // bash writes its history when it ends, which may be after the folder is being removed.
    ScopedEnv history { "HISTFILE", "/dev/null" };
    ScopedEnv shell { "SHELL", GetParam() };
    RecordingSink sink;
    // How the manager names a program; a test may replace it before it starts a terminal.
    terminal::ProgramNameReader name_reader = pty::program_name;
    terminal::TerminalManager manager { terminal::TerminalOptions {
        .events = &sink,
        .activity = { .quiet_after = quiet_after },
        .program_name = [this](pid_t pid) { return name_reader(pid); } } };
    CommandTable table;
    std::map<std::string, std::string> output;
};

}

TEST_P(ShellActivity, TheForegroundOfRealShellsGivesTheStates)
{
    std::string bell_agent = dir.script("bell-agent", "printf 'Allow? \\a'\nwhile :; do echo tick; sleep 0.2; done\n");
    std::string notify_agent =
        dir.script("notify-agent", "printf '\\033]9;hi\\007'\nwhile :; do echo tick; sleep 0.2; done\n");
    std::string printer = dir.script("printer", "while :; do printf '\\033]0;title\\007tick\\n'; sleep 0.1; done\n");
    struct Case {
        std::string id;
        std::string command; // typed into the shell; none for the shell at its prompt
    } cases[] = {
        { "sleep", "sleep 2\n" },      { "cat", "cat\n" },
        { "bell", bell_agent + "\n" }, { "notify", notify_agent + "\n" },
        { "printer", printer + "\n" }, { "idle", "" },
    };
    std::vector<std::string> ids;
    for (const Case& each : cases) {
        ids.push_back(each.id);
        ASSERT_EQ(call("spawn_shell", { { "id", each.id }, { "cwd", dir.path().string() } }), json(true));
        if (!each.command.empty())
            type(each.id, each.command);
    }

    // The printer must print for longer than the quiet time without any further event.
    std::optional<std::chrono::steady_clock::time_point> printer_seen;
    bool settled = pump(ids, [&] {
        if (!printer_seen && last_state("printer") == "running")
            printer_seen = std::chrono::steady_clock::now();
        return last_state("sleep") == "done" && last_state("cat") == "waiting" && last_state("bell") == "waiting" &&
               last_state("notify") == "waiting" && printer_seen &&
               std::chrono::steady_clock::now() - *printer_seen > quiet_after + 1s;
    });
    ASSERT_TRUE(settled) << json(sink.of("sleep")).dump() << json(sink.of("cat")).dump() << json(sink.of("bell")).dump()
                         << json(sink.of("notify")).dump() << json(sink.of("printer")).dump();

    EXPECT_EQ(sink.states("sleep"), (std::vector<std::string> { "running", "done" }));
    EXPECT_EQ(sink.of("sleep").back()["program"], "sleep");
    EXPECT_EQ(sink.of("sleep").back()["exitStatus"], nullptr);
    EXPECT_GE(sink.of("sleep").back()["busyMs"].get<int>(), 1000);

    EXPECT_EQ(sink.of("cat").back()["program"], "cat");
    EXPECT_LT(sink.of("cat").back()["busyMs"].get<int>(), 1000) << "cat printed nothing, so it was never busy";
    // The agents print without pause, so only their bell and their notification made them wait.
    for (const char* id : { "bell", "notify", "cat" }) {
        EXPECT_THAT(sink.states(id), AnyOf(ElementsAre("waiting"), ElementsAre("running", "waiting"))) << id;
    }
    EXPECT_EQ(sink.of("bell").back()["program"], "bell-agent");
    EXPECT_EQ(sink.of("notify").back()["program"], "notify-agent");
    EXPECT_EQ(sink.states("printer"), std::vector<std::string> { "running" }) << "a title's BEL is no bell";
    EXPECT_EQ(sink.states("idle"), std::vector<std::string> {});
    json now = call("get_terminal_activity", json::object());
    auto idle = std::ranges::find_if(now, [](const json& each) { return each["id"] == "idle"; });
    ASSERT_NE(idle, now.end());
    EXPECT_EQ((*idle)["state"], "idle");
    for (const std::string& id : ids) {
        auto states = sink.states(id);
        EXPECT_EQ(std::ranges::adjacent_find(states), states.end()) << id << " repeated a state";
    }

    // Answering clears the wait: the agents and cat are busy again.
    for (const char* id : { "cat", "bell", "notify" })
        type(id, "yes\n");
    EXPECT_TRUE(pump(ids,
                     [&] {
                         return last_state("cat") == "running" && last_state("bell") == "running" &&
                                last_state("notify") == "running";
                     }))
        << json(sink.of("cat")).dump() << json(sink.of("bell")).dump() << json(sink.of("notify")).dump();
}

namespace {

// A command line that runs `path` as a command, with every byte of it spelt in octal escapes, so the
// shell's line editor never sees bytes that are not text.
std::string run_by_escaped_path(const std::string& path)
{
    std::string escaped;
    for (unsigned char byte : path) {
        char octal[5];
        std::snprintf(octal, sizeof octal, "\\%03o", byte);
        escaped += octal;
    }
    return "\"$(printf '" + escaped + "')\"\n";
}

}

// The kernel keeps 15 bytes of a command name, which can cut a character in two, and a file name can
// hold any byte: neither may stop the terminals.
TEST_P(ShellActivity, ProgramsWhoseNamesAreNotTextShowReadableNamesAndEveryTerminalGoesOn)
{
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        std::string id;
        std::string file_name;
        std::string shown;
    } cases[] = {
        { "cyrillic", "проверкаскрипта", "проверк" },
        { "ff", "bad\xFFname", "bad" + replacement + "name" },
        { "japanese", "ab日本語スクリプト", "ab日本語ス" },
    };
    std::vector<std::string> ids { "other" };
    ASSERT_EQ(call("spawn_shell", { { "id", "other" }, { "cwd", dir.path().string() } }), json(true));
    for (const Case& each : cases) {
        ids.push_back(each.id);
        std::string script = dir.script(each.file_name, "while :; do echo tick; sleep 0.2; done\n");
        ASSERT_EQ(call("spawn_shell", { { "id", each.id }, { "cwd", dir.path().string() } }), json(true));
        type(each.id, run_by_escaped_path(script));
    }
    bool named = pump(ids, [&] {
        return std::ranges::all_of(cases, [&](const Case& each) { return sink.program(each.id).has_value(); });
    });
    EXPECT_TRUE(named) << json(sink.of("cyrillic")).dump() << json(sink.of("ff")).dump()
                       << json(sink.of("japanese")).dump();
    for (const Case& each : cases)
        EXPECT_EQ(sink.program(each.id), each.shown) << each.id;
    EXPECT_EQ(sink.payloads_not_text(), std::vector<std::string> {});
    json now = call("get_terminal_activity", json::object());
    ASSERT_TRUE(now.is_array()) << now;
    EXPECT_TRUE(utf8::is_valid(now.dump(-1, ' ', false, json::error_handler_t::replace)));
    EXPECT_EQ(now.size(), ids.size());

    // Every terminal, and a new one, still answers.
    for (const Case& each : cases) {
        EXPECT_TRUE(call("read_from_pty", { { "id", each.id } }).is_string());
        EXPECT_EQ(call("write_to_pty", { { "id", each.id }, { "data", "\x03" } }), json(nullptr));
        EXPECT_EQ(call("kill_shell", { { "id", each.id } }), json(nullptr));
    }
    ASSERT_EQ(call("spawn_shell", { { "id", "new" }, { "cwd", dir.path().string() } }), json(true));
    for (const char* id : { "other", "new" }) {
        type(id, "echo answer-from-''$0\n");
        EXPECT_TRUE(pump({ id }, [&] { return output[id].find("answer-from-") != std::string::npos; })) << output[id];
    }
}

// Reading a name from /proc waits while the process's memory is locked (a program stuck on a hung
// mount); the commands must not wait with it.
TEST_P(ShellActivity, AProgramNameThatTakesLongToReadHoldsUpNoCommand)
{
    std::atomic<bool> asked = false;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    name_reader = [&](pid_t pid) {
        std::string name = pty::program_name(pid);
        if (name == "sleep") {
            asked = true;
            released.wait();
        }
        return name;
    };
    for (const char* id : { "stuck", "other" })
        ASSERT_EQ(call("spawn_shell", { { "id", id }, { "cwd", dir.path().string() } }), json(true));
    type("stuck", "sleep 30\n");

    // The commands run on a thread of their own, so a command that waits fails the test instead of
    // holding it.
    auto commands = std::async(std::launch::async, [&]() -> std::string {
        if (!pump({ "stuck", "other" }, [&] { return asked.load(); }))
            return "the name of sleep was never read";
        if (!call("get_terminal_activity", json::object()).is_array())
            return "get_terminal_activity failed";
        type("other", "echo answer-from-''$0\n");
        if (!pump({ "other" }, [&] { return output["other"].find("answer-from-") != std::string::npos; }))
            return "the other terminal did not answer: " + output["other"];
        if (call("spawn_shell", { { "id", "new" }, { "cwd", dir.path().string() } }) != json(true))
            return "no new terminal";
        if (call("kill_shell", { { "id", "other" } }) != json(nullptr))
            return "kill_shell failed";
        return "";
    });
    bool answered = commands.wait_for(10s) == std::future_status::ready;
    release.set_value();
    ASSERT_TRUE(answered) << "a command waited for the program's name";
    EXPECT_EQ(commands.get(), "");
    EXPECT_TRUE(pump({ "stuck" }, [&] { return sink.program("stuck") == "sleep"; })) << json(sink.of("stuck")).dump();
}

// Whatever naming a program does, one terminal's failure stays with it.
TEST_P(ShellActivity, ANameThatCannotBeReadOrIsNotTextHarmsNoTerminal)
{
    name_reader = [](pid_t pid) {
        std::string name = pty::program_name(pid);
        if (name == "sleep")
            throw std::runtime_error("cannot read the name");
        if (name == "cat")
            return std::string("cat\xFF\xD0"); // as if it had been passed on as the kernel has it
        return name;
    };
    for (const char* id : { "throws", "raw", "later" })
        ASSERT_EQ(call("spawn_shell", { { "id", id }, { "cwd", dir.path().string() } }), json(true));
    type("throws", "sleep 30\n");
    ASSERT_TRUE(pump({ "throws" }, [&] { return last_state("throws") == "running"; }))
        << json(sink.of("throws")).dump();
    EXPECT_EQ(sink.of("throws").back()["program"], nullptr) << "a program whose name cannot be read has none";

    // The watcher goes on for the other terminals.
    type("raw", "cat\n");
    type("later", "sleep 0.3\n");
    ASSERT_TRUE(pump({ "raw", "later" }, [&] { return sink.program("raw") && last_state("later") == "done"; }))
        << json(sink.of("raw")).dump() << json(sink.of("later")).dump();
    EXPECT_EQ(sink.program("raw"), "cat\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(sink.payloads_not_text(), std::vector<std::string> {});
    EXPECT_EQ(call("detach_terminal", { { "id", "throws" } }), json(true));
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellActivity, ::testing::Values("/bin/sh", "/bin/bash"),
                         [](const auto& info) { return std::string(info.param).substr(5); });
