/*
 * Checks how terminal output and the foreground process group become activity reports, using a
 * clock the tests move themselves, so no test waits in real time. The scanner cases feed byte
 * strings, some cut between reads, and compare the signals found. The tracker tests share a
 * fixture: a test sets the foreground group or program name, then prints text or advances the
 * clock. Both paths end in update(), which keeps each report the tracker returns. The foreground
 * has to be set before the output that should see it, because printing updates at once.
 */
#include "terminal/activity.h"

#include <gtest/gtest.h>

#include <vector>

using namespace bw::terminal;
using namespace std::chrono_literals;
using Clock = ActivityTracker::Clock;

namespace {

// The signals of `parts` scanned one after another by one scanner, merged.
OutputSignals scan_all(std::vector<std::string_view> parts)
{
    // One scanner serves all parts, because a sequence may begin in one read and end in the next.
    // With a new scanner for each part, the BEL of "]0;title\a" would ring after its ESC had been
    // lost.
    OutputScanner scanner;
    OutputSignals merged;
    for (std::string_view part : parts) {
        OutputSignals one = scanner.scan(part);
        merged.bell = merged.bell || one.bell;
        merged.notify = merged.notify || one.notify;
        // A part without a status leaves an earlier one in place; a later status replaces it.
        if (one.exit_status)
            merged.exit_status = one.exit_status;
    }
    return merged;
}

}

TEST(OutputScanner, TellsBellsAndNotificationsFromTheBellThatEndsAnOsc)
{
    // The parts are string views, so this string must outlive the table that points into it.
    const std::string long_text(500, 'x');
    struct Case {
        const char* name;
        std::vector<std::string_view> parts;
        bool bell;
        bool notify;
        // Empty means that no status was reported, which is different from a reported 0.
        std::optional<int> exit_status;
    } cases[] = {
        { "plain text", { "hello\r\n" }, false, false, {} },
        { "a bell", { "ready?\a" }, true, false, {} },
        { "a bell inside a CSI sequence still rings", { "\x1b[\a1m" }, true, false, {} },
        { "a title ended by BEL", { "\x1b]0;user@host: ~\a$ " }, false, false, {} },
        { "a title ended by ST", { "\x1b]2;title\x1b\\" }, false, false, {} },
        { "OSC 9 notification", { "\x1b]9;hi\a" }, false, true, {} },
        { "OSC 9 split across reads", { "\x1b]9", ";h", "i\a" }, false, true, {} },
        { "ESC at the end of a read", { "text\x1b", "]0;title\a" }, false, false, {} },
        { "OSC 9 progress is no notification", { "\x1b]9;4;1;50\a" }, false, false, {} },
        { "OSC 777 notify ended by ST", { "\x1b]777;notify;Agent;Needs you\x1b\\" }, false, true, {} },
        { "OSC 777 other than notify", { "\x1b]777;precmd\a" }, false, false, {} },
        { "a long notification text", { "\x1b]9;", long_text, "\a" }, false, true, {} },
        { "a DCS string with BEL in it", { "\x1bPq#0;\a\x1b\\" }, false, false, {} },
        { "an OSC abandoned by CAN, then a bell", { "\x1b]9;hi\x18\a" }, true, false, {} },
        { "an OSC abandoned by another ESC sequence", { "\x1b]9;hi\x1b[0m\a" }, true, false, {} },
        { "the shell's exit status", { "\x1b]133;D;2\a" }, false, false, 2 },
        { "the exit status with more fields, split", { "\x1b]133;D;1", "27;aid=9\x1b\\" }, false, false, 127 },
        { "a finished command without status", { "\x1b]133;D\a" }, false, false, {} },
        { "a bell after a title in one read", { "\x1b]0;t\a\a" }, true, false, {} },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // For the split status, the parts end in "1" and begin with "27;aid=9": the digits must
        // join to 127 and the further field be ignored.
        OutputSignals got = scan_all(each.parts);
        EXPECT_EQ(got.bell, each.bell);
        EXPECT_EQ(got.notify, each.notify);
        EXPECT_EQ(got.exit_status, each.exit_status);
    }
}

namespace {

constexpr pid_t shell = 100;
// The fixture gives program_name to every group from this number up, so program + 1 can act as a
// second program.
constexpr pid_t program = 200;

class Tracker : public ::testing::Test {
protected:
    // The tests' durations depend on these values: 150ms is just past settle_first, 2s is well
    // past settle_last, and 6s is past quiet_after.
    ActivityTimings timings { .quiet_after = 5s, .settle_first = 100ms, .settle_last = 400ms };
    ActivityTracker tracker { shell, timings };
    Clock::time_point now = Clock::now();
    // The tracker learns of a change here only at the next update(), through output or a check
    // that falls due.
    pid_t foreground = shell;
    std::string program_name = "agent";
    int lookups = 0;
    std::vector<ActivityReport> reports;

    void update()
    {
        auto name_of = [this](pid_t group) -> std::optional<std::string> {
            ++lookups;
            return group == shell ? std::string("bash") : group >= program ? program_name : std::string("other");
        };
        if (auto report = tracker.update(now, foreground, name_of))
            reports.push_back(*report);
    }
    void output(std::string_view text)
    {
        tracker.output(text, now);
        update();
    }
    // Runs the updates that fall due up to `later`, as the watcher does.
    void advance(Clock::duration by)
    {
        // The due time is read again after every update, since an update may set another or none.
        // If a check is due in 100 ms, advancing by 150 ms runs it with the clock at +100 ms and
        // then leaves the clock at +150 ms.
        Clock::time_point until = now + by;
        while (tracker.due() && *tracker.due() <= until) {
            now = *tracker.due();
            update();
        }
        now = until;
    }
    std::vector<ActivityState> states() const
    {
        std::vector<ActivityState> out;
        for (const auto& each : reports)
            out.push_back(each.state);
        return out;
    }
};

}

TEST_F(Tracker, AProgramThatFallsSilentWaitsAndItsBusyTimeLeavesOutTheSilence)
{
    output("$ ");
    foreground = program; // started without printing; the settle check finds it
    advance(150ms);
    ASSERT_EQ(states(), std::vector { ActivityState::Running });
    EXPECT_EQ(reports[0].program, "agent");

    // Each gap of 100 ms is far below the quiet time, so the program stays busy throughout.
    for (int i = 0; i < 30; ++i) { // prints for three seconds: no further report, no further lookup
        advance(100ms);
        output("working\n");
    }
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(lookups, 2) << "the program's name and the shell's, once each";

    // This is exactly quiet_after since the last line; advance() also runs a check that is due at
    // its very end.
    advance(5s);
    ASSERT_EQ(states(), (std::vector { ActivityState::Running, ActivityState::Waiting }));
    // Printing lasts 30 times 100 ms after the program is found, so about 3 s are busy; counting
    // the silence as well would give about 8 s.
    EXPECT_GE(reports[1].busy, 2900ms);
    EXPECT_LE(reports[1].busy, 3100ms);
    EXPECT_FALSE(tracker.due()) << "a waiting program needs no timer";

    output("more\n"); // prints again: busy again, in a new stretch
    EXPECT_EQ(states().back(), ActivityState::Running);
}

TEST_F(Tracker, ABellWaitsThroughFurtherOutputUntilTheUserAnswers)
{
    foreground = program;
    // The first update sees the program and its bell together, so waiting is reported with no
    // running before it.
    output("Allow edit? [y/n]\a");
    ASSERT_EQ(states(), std::vector { ActivityState::Waiting });
    output("\x1b[?25h redraw\n"); // a redraw is no answer
    EXPECT_EQ(reports.size(), 1u);

    // The input ends the wait, but the report of it comes only from the update that follows.
    ASSERT_TRUE(tracker.input());
    update();
    EXPECT_EQ(states().back(), ActivityState::Running);
    EXPECT_FALSE(tracker.input()) << "input while nothing asked for an answer changes nothing";

    output("\x1b]9;Claude needs your permission\a");
    EXPECT_EQ(states().back(), ActivityState::Waiting);
}

TEST_F(Tracker, TheShellTakingTheForegroundBackIsDoneWithTheStatusItReports)
{
    foreground = program;
    output("compiling\n");
    advance(3s);
    output("\a"); // a bell just before the end, seen together with the prompt
    foreground = shell;
    // The status arrives in the same text as the prompt, so a single done report already carries
    // it.
    output("\x1b]133;D;2\a$ ");
    ASSERT_EQ(states(), (std::vector { ActivityState::Running, ActivityState::Waiting, ActivityState::Done }));
    EXPECT_EQ(reports.back().program, "agent");
    EXPECT_EQ(reports.back().exit_status, 2);

    // A bell at the prompt asks for nothing; typing at the prompt keeps "done" until the next program.
    output("\a");
    output("l");
    EXPECT_EQ(reports.size(), 3u);
}

TEST_F(Tracker, AStatusReportedAfterTheReturnWasSeenCompletesTheDoneReport)
{
    foreground = program;
    output("x\n");
    foreground = shell;
    advance(6s); // the quiet timer sees the return before any prompt arrives
    ASSERT_EQ(states().back(), ActivityState::Done);
    EXPECT_EQ(reports.back().exit_status, std::nullopt);
    output("\x1b]133;D;0\a$ ");
    // The reports are running, done without a status, and done again with status 0.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports.back().state, ActivityState::Done);
    EXPECT_EQ(reports.back().exit_status, 0);
}

TEST_F(Tracker, ACommandIsNamedOnceItIsNoLongerACopyOfTheShell)
{
    program_name = "bash"; // forked, not yet executed
    foreground = program;
    // The group has left the shell but still bears the shell's name, so nothing is reported yet.
    output("\a");
    EXPECT_TRUE(reports.empty());
    program_name = "agent";
    advance(150ms);
    ASSERT_EQ(states(), std::vector { ActivityState::Waiting }) << "the bell is kept for the program";
    EXPECT_EQ(reports[0].program, "agent");

    // Another shell started in the terminal keeps the name, and counts as a program after a while.
    foreground = shell;
    output("$ ");
    program_name = "bash";
    // A new group number makes this a different program, although its name equals the shell's.
    foreground = program + 1;
    advance(2s);
    ASSERT_EQ(states(), (std::vector { ActivityState::Waiting, ActivityState::Done, ActivityState::Running }));
    EXPECT_EQ(reports.back().program, "bash");
}

TEST_F(Tracker, AProgramWhoseNameIsNotReadYetChangesNothingUntilItIs)
{
    foreground = program;
    // The tracker is called directly because the fixture's output() would update at once with a
    // reader that knows the names.
    tracker.output("Allow? \a", now);
    std::vector<pid_t> asked;
    auto unread = [&](pid_t group) -> std::optional<std::string> {
        asked.push_back(group);
        return std::nullopt;
    };
    EXPECT_FALSE(tracker.update(now, foreground, unread));
    // Both names are needed, as a program is told from a fresh copy of the shell by comparing
    // them.
    EXPECT_EQ(asked, (std::vector { shell, program }));
    EXPECT_EQ(tracker.current().state, ActivityState::Idle);

    update(); // the names have been read
    ASSERT_EQ(states(), std::vector { ActivityState::Waiting }) << "the bell is kept for the program";
    EXPECT_EQ(reports[0].program, "agent");
}

TEST_F(Tracker, AtThePromptTheChecksStopAfterSettling)
{
    output("$ ");
    EXPECT_TRUE(tracker.due());
    advance(10s);
    EXPECT_FALSE(tracker.due());
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(tracker.current().state, ActivityState::Idle);
    // With the shell itself in the foreground there is no program to name.
    EXPECT_EQ(lookups, 0);

    EXPECT_FALSE(tracker.update(now, -1, [](pid_t) { return std::optional<std::string>(); }))
        << "an ended shell reports nothing";
}

TEST(ActivityReport, IsTheEventPayload)
{
    ActivityReport done { ActivityState::Done, "cargo", 101, 4200ms };
    EXPECT_EQ(done.to_json("term_1"), (nlohmann::json { { "id", "term_1" },
                                                        { "state", "done" },
                                                        { "program", "cargo" },
                                                        { "exitStatus", 101 },
                                                        { "busyMs", 4200 } }));
    // A report that names no program carries null, not an empty string.
    EXPECT_EQ(ActivityReport {}.to_json("t")["program"], nullptr);

    // A name that is not text does not stop the event.
    ActivityReport raw { ActivityState::Running, "bad\xFFname", std::nullopt, 0ms };
    // The byte FF is not valid UTF-8 and would make the parse throw; the payload holds U+FFFD in
    // its place.
    EXPECT_EQ(nlohmann::json::parse(raw.payload("t"))["program"], "bad\xEF\xBF\xBDname");
}
