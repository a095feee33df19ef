/*
 * Checks how window labels map to numbers and titles, and drives the window commands by name
 * through a command table, with fakes for the windows and events. Each command test builds the
 * host and sink first, then the commands object. That order matters when the test ends: locals go
 * in reverse, so the commands object joins its delayed threads while the sink they write to still
 * exists. The last test covers the exit command, which ends its process.
 */
#include "core/app_commands.h"
#include "core/windows.h"
#include "fakes.h"

#include <gtest/gtest.h>

using namespace bw;
using namespace std::chrono_literals;
using nlohmann::json;

TEST(WindowNumber, Labels)
{
    EXPECT_EQ(window_number("main"), 1u);
    EXPECT_EQ(window_number("window-2"), 2u);
    EXPECT_EQ(window_number("window-007"), 7u);
    EXPECT_EQ(window_number("window-4294967295"), 4294967295u);
    // 4294967295 is the largest 32-bit unsigned value; one more must be refused, not wrapped to 0.
    EXPECT_EQ(window_number("window-4294967296"), std::nullopt);
    EXPECT_EQ(window_number("window-"), std::nullopt);
    EXPECT_EQ(window_number("window-2a"), std::nullopt);
    EXPECT_EQ(window_number("window-+2"), std::nullopt);
    EXPECT_EQ(window_number("other"), std::nullopt);
    EXPECT_EQ(window_title("main"), "Brindlewick 1");
    EXPECT_EQ(window_title("window-12"), "Brindlewick 12");
}

TEST(WindowCommands, NumbersNewWindowsFromTheNumbersInUse)
{
    fakes::FakeWindowHost host;
    fakes::FakeEventSink events;
    WindowCommands windows(host, events);
    CommandTable table;
    windows.register_commands(table);

    // With only "main" open, 2 is the lowest free number; the second call finds 1 and 2 in use and
    // takes 3.
    ASSERT_TRUE(table.call("open_new_window", json::object()));
    ASSERT_TRUE(table.call("open_new_window", json::object()));
    ASSERT_EQ(host.created.size(), 2u);
    EXPECT_EQ(host.created[0].label, "window-2");
    EXPECT_EQ(host.created[0].title, "Brindlewick 2");
    EXPECT_EQ(host.created[0].page, "index.html");
    EXPECT_EQ(host.created[0].width, 1200);
    EXPECT_EQ(host.created[0].height, 800);
    EXPECT_EQ(host.created[1].label, "window-3");

    // A freed number is taken again; labels of other forms occupy none.
    host.remove("window-2");
    host.add("window-x");
    // Now 1 and 3 are in use, so the gap at 2 is filled before 4 is considered.
    ASSERT_TRUE(table.call("open_new_window", json::object()));
    EXPECT_EQ(host.created.back().label, "window-2");

    // The list keeps the host's order, not the numeric one, so the reused window-2 comes last.
    EXPECT_EQ(
        table.call("list_windows", json::object())->dump(),
        R"([["main","Brindlewick 1"],["window-3","Brindlewick 3"],["window-x","window-x"],["window-2","Brindlewick 2"]])");
}

TEST(WindowCommands, CreationFailureIsReported)
{
    fakes::FakeWindowHost host;
    fakes::FakeEventSink events;
    WindowCommands windows(host, events, 1ms);
    CommandTable table;
    windows.register_commands(table);
    host.fail_next = true;
    EXPECT_EQ(table.call("open_new_window", json::object()).error(), "display is gone");
    EXPECT_EQ(table.call("open_new_window_with_terminal", { { "terminalId", "t" }, { "terminalName", "n" } }).error(),
              "display is gone");
    // Twenty times the 1 ms delay, to give a hand-over started despite the failure time to show
    // up.
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(events.events().empty());
}

TEST(WindowCommands, HandOverToNewWindowIsDelayedAndTargeted)
{
    fakes::FakeWindowHost host;
    fakes::FakeEventSink events;
    WindowCommands windows(host, events, 50ms);
    CommandTable table;
    windows.register_commands(table);

    // Taken before the call, so the measured time covers the whole delay and cannot fall short of
    // it.
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(table.call("open_new_window_with_terminal",
                           { { "terminalId", "term_1_ab" }, { "terminalName", "Build \"x\" ü" } }));
    EXPECT_TRUE(events.events().empty()); // replied before the event
    EXPECT_EQ(host.created.at(0).page, "index.html?empty=1");
    // The 5 s are only a ceiling for slow machines; the wait ends as soon as the event arrives.
    ASSERT_TRUE(events.wait_for_events(1, 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    // Quotes in the name are escaped, ü stays as it is, and the id comes before the name.
    EXPECT_EQ(events.events().at(0),
              (fakes::RecordedEvent { "window-2", "adopt-terminal", R"({"id":"term_1_ab","name":"Build \"x\" ü"})" }));
}

TEST(WindowCommands, SendToExistingWindow)
{
    fakes::FakeWindowHost host;
    fakes::FakeEventSink events;
    WindowCommands windows(host, events);
    CommandTable table;
    windows.register_commands(table);
    host.add("window-9");
    ASSERT_TRUE(table.call("send_terminal_to_window",
                           { { "terminalId", "a" }, { "terminalName", "b" }, { "targetWindow", "window-9" } }));
    // An open window needs no delay: the event is there when the command returns, so it is read
    // without waiting.
    EXPECT_EQ(events.events().at(0),
              (fakes::RecordedEvent { "window-9", "adopt-terminal", R"({"id":"a","name":"b"})" }));
    // Leaving out targetWindow fails the call.
    EXPECT_FALSE(table.call("send_terminal_to_window", { { "terminalId", "a" }, { "terminalName", "b" } }));
}

TEST(WindowCommands, SendToAWindowThatIsGoneIsAnError)
{
    fakes::FakeWindowHost host;
    fakes::FakeEventSink events;
    WindowCommands windows(host, events);
    CommandTable table;
    windows.register_commands(table);
    host.add("window-3");
    host.remove("window-3");
    json send = { { "terminalId", "a" }, { "terminalName", "b" }, { "targetWindow", "window-3" } };
    EXPECT_EQ(table.call("send_terminal_to_window", send).error(), "there is no window labelled window-3");
    // A label that never existed gets the same error as that of a closed window.
    send["targetWindow"] = "window-44";
    EXPECT_EQ(table.call("send_terminal_to_window", send).error(), "there is no window labelled window-44");
    EXPECT_TRUE(events.events().empty());
}

TEST(AppCommands, ExitAppEndsTheProcessWithStatusZero)
{
    CommandTable table;
    register_app_commands(table);
    // The death test runs the call in a child process, so the test program itself goes on.
    EXPECT_EXIT((void)table.call("exit_app", json::object()), ::testing::ExitedWithCode(0), "");
}
