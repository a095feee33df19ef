#include "terminal/terminal_manager.h"

#include "../../pty/tests/shell_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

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
        if (event == "terminal-activity")
            m_events.push_back(json::parse(payload));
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

private:
    std::mutex m_lock;
    std::vector<json> m_events;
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
    terminal::TerminalManager manager { terminal::TerminalOptions { .events = &sink,
                                                                    .activity = { .quiet_after = quiet_after } } };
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

INSTANTIATE_TEST_SUITE_P(Shells, ShellActivity, ::testing::Values("/bin/sh", "/bin/bash"),
                         [](const auto& info) { return std::string(info.param).substr(5); });
