/*
 * Checks the session model and its file format without a window, a shell or a real folder. States,
 * outputs, geometries and terminal readings are put into a Session by hand. The tests then look at
 * the model itself, at the text it renders to and parses from, and at the state a page would get
 * back. Folder checks go to a set in the test, and long outputs carry line numbers so that a cut
 * can be located.
 */
#include "session/session_model.h"

#include <gtest/gtest.h>

#include <set>

using namespace bw;
using namespace bw::session;
using nlohmann::json;

namespace {

json tab(const std::string& id, const std::string& name = "tab")
{
    return { { "terminalId", id }, { "name", name } };
}

// closedTabs is left out when there are none, so states with and without that key are both
// covered.
json window_state(const std::string& project, std::vector<json> tabs, std::vector<json> closed = {})
{
    json state = { { "project", project },
                   { "view", "terminal" },
                   { "tabs", tabs },
                   { "activeTab", nullptr },
                   { "layout", { { "split", "vertical" }, { "panes", { "a", "b" } } } } };
    if (!closed.empty())
        state["closedTabs"] = closed;
    return state;
}

// `lines` lines of `width` characters each, numbered so a test can see which survived.
std::string numbered_lines(int lines, std::size_t width, const std::string& fill = "x")
{
    std::string text;
    for (int i = 0; i < lines; ++i) {
        std::string line = std::to_string(i) + ":";
        // The prefix counts towards the width. Three lines of width 5 give 0:xxx, 1:xxx and 2:xxx,
        // each followed by two bytes of line end, 21 bytes in all.
        while (line.size() < width)
            line += fill;
        text += line.substr(0, width) + "\r\n";
    }
    return text;
}

// Has the form of a conversation id, which restoring asks for before it passes an id on.
const std::string conversation = "123e4567-e89b-42d3-a456-426614174000";

}

TEST(WindowState, IsCheckedBeforeItIsKept)
{
    // Each refused case has one thing wrong. In the last one the text alone is as long as the
    // limit, so the JSON around it takes the state over.
    struct Case {
        const char* name;
        json state;
        bool ok;
    } cases[] = {
        { "a usual state", window_state("/p", { tab("t1"), tab("t2") }), true },
        { "no project yet", { { "project", nullptr }, { "tabs", json::array() } }, true },
        { "closed tabs too", window_state("/p", { tab("t1") }, { tab("t0") }), true },
        { "not an object", json::array(), false },
        { "no tabs", { { "project", "/p" } }, false },
        { "tabs not an array", { { "tabs", { { "terminalId", "t" } } } }, false },
        { "a tab without id", { { "tabs", { { { "name", "x" } } } } }, false },
        { "an empty id", { { "tabs", { tab("") } } }, false },
        { "a numeric id", { { "tabs", { { { "terminalId", 7 } } } } }, false },
        { "a bad closed tab", { { "tabs", json::array() }, { "closedTabs", { "t1" } } }, false },
        { "a numeric project", { { "project", 5 }, { "tabs", json::array() } }, false },
        { "over the limit", { { "tabs", json::array() }, { "big", std::string(window_state_limit, 'a') } }, false },
    };
    for (const auto& c : cases) {
        // A new session for each case, so that a window found afterwards can only come from this
        // state: a refused one must leave nothing behind.
        Session session;
        auto saved = session.set_window_state("main", c.state);
        EXPECT_EQ(saved.has_value(), c.ok) << c.name << (saved ? "" : ": " + saved.error());
        EXPECT_EQ(session.find("main") != nullptr, c.ok) << c.name;
    }
}

TEST(OutputTail, KeepsTheEndFromALineStartOrACharacterStart)
{
    // The second text has 24 bytes: a limit of 15 cuts at byte 9, inside the first line, and moves
    // on to byte 11; a limit of 13 cuts at 11, already a line start, and loses nothing more. A
    // euro sign takes three bytes: the fourth text has 11, so a limit of 7 cuts at byte 4, inside
    // the first sign, and moves to byte 5.
    struct Case {
        const char* name;
        std::string output;
        std::size_t limit;
        std::string expected;
    } cases[] = {
        { "short enough", "one\ntwo\n", 100, "one\ntwo\n" },
        { "from the next line start", "first line\nsecond\nthird\n", 15, "second\nthird\n" },
        { "from a line start that is the cut", "first line\nsecond\nthird\n", 13, "second\nthird\n" },
        { "no line break left: from a character", "ab€€€", 7, "€€" },
        { "a cut inside a character moves past it", "aaaa€b", 3, "b" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(output_tail(c.output, c.limit), c.expected) << c.name;
    std::string long_output = numbered_lines(5000, 300);
    std::string tail = output_tail(long_output, output_limit);
    EXPECT_LE(tail.size(), output_limit);
    // Moving on to a line start costs less than one line of 302 bytes, so the tail stays within
    // 400 of the limit.
    EXPECT_GT(tail.size(), output_limit - 400);
    EXPECT_TRUE(long_output.ends_with(tail));
    // The tail holds whole lines of 302 bytes, so its size tells its first number: 302000 bytes
    // would be 1000 lines, starting at 4000.
    EXPECT_TRUE(tail.starts_with(std::to_string(5000 - tail.size() / 302) + ":")) << tail.substr(0, 20);
}

TEST(Session, FollowsTheWindowsAsTheyChange)
{
    Session session;
    ASSERT_TRUE(session.set_window_state("main", window_state("/p", { tab("t1") })));
    ASSERT_TRUE(session.set_window_state("window-2", window_state("/q", { tab("t2"), tab("t3") })));
    session.set_output("t1", "one");
    session.set_output("t2", "two");
    // Output may arrive for a terminal no window names; it is held until prune() removes it.
    session.set_output("gone", "nobody names me");
    session.set_geometry("window-2", { 10, 20, 800, 600, false });

    // A newer state replaces the older one of the same window, in place.
    ASSERT_TRUE(session.set_window_state("main", window_state("/p", { tab("t1"), tab("t4") }, { tab("t0") })));
    // Still two windows, and main still first: the order matters because the first one comes back
    // as the main window.
    ASSERT_EQ(session.windows().size(), 2u);
    EXPECT_EQ(session.windows()[0].state["tabs"].size(), 2u);
    // Terminals of closed tabs count as named too, here t0, so what is known of them outlives a
    // prune.
    EXPECT_EQ(session.terminal_ids(), (std::set<std::string, std::less<>> { "t0", "t1", "t2", "t3", "t4" }));

    // A window closed while another stays leaves the session with its terminals; the last one stays.
    EXPECT_TRUE(session.window_closed("window-2", false));
    // False means the model did not change, so the caller has nothing new to save.
    EXPECT_FALSE(session.window_closed("main", true));
    ASSERT_EQ(session.windows().size(), 1u);
    EXPECT_EQ(session.windows()[0].label, "main");
    // Closing the window does not have to clear its terminals at once; after the prune they must
    // be gone.
    session.prune();
    EXPECT_TRUE(session.terminals().contains("t1"));
    EXPECT_FALSE(session.terminals().contains("t2"));
    EXPECT_FALSE(session.terminals().contains("gone"));
}

TEST(Session, TakesInWhatTheHostReadsOfItsTerminals)
{
    Session session;
    ASSERT_TRUE(session.set_window_state("main", window_state("/p", { tab("t1"), tab("t2") })));
    // One reading for a tab with a coding agent, one for a tab with another program and one for a
    // terminal that no window names.
    EXPECT_TRUE(session.apply({ { "t1", "/p/src", "claude", conversation },
                                { "t2", "/p", "vim", std::nullopt },
                                { "other", "/x", "claude", std::nullopt } }));
    EXPECT_EQ(session.terminals().at("t1"), (SavedTerminal { "/p/src", "claude", conversation, std::nullopt }));
    EXPECT_EQ(session.terminals().at("t2").agent, ""); // only coding agents are remembered
    EXPECT_FALSE(session.terminals().contains("other"));
    // The same again changes nothing; a folder that cannot be read keeps the last one known.
    EXPECT_FALSE(
        session.apply({ { "t1", "/p/src", "claude", std::nullopt }, { "t2", std::nullopt, "vim", std::nullopt } }));
    // The t1 reading had no conversation either, and the call still reported no change: while the
    // same agent runs, the known one is kept. SessionStore::refresh() relies on this when it skips
    // the search.
    EXPECT_EQ(session.terminals().at("t2").folder, "/p");
    // The agent ended: its conversation is forgotten with it.
    EXPECT_TRUE(session.apply({ { "t1", "/p/src", "", std::nullopt } }));
    EXPECT_EQ(session.terminals().at("t1").agent, "");
    EXPECT_EQ(session.terminals().at("t1").agent_session, std::nullopt);
}

TEST(SessionFile, ComesBackAsItWasSaved)
{
    Session session;
    ASSERT_TRUE(session.set_window_state("main", window_state("/p", { tab("t1", "server") }, { tab("t0") })));
    ASSERT_TRUE(session.set_window_state("window-3", window_state("/q", { tab("t2") })));
    // A negative position is valid and must survive the file as well.
    session.set_geometry("window-3", { -5, 40, 900, 700, true });
    // Escape bytes, line ends and a letter outside ASCII all have to come through the JSON text
    // unchanged.
    session.set_output("t1", "\x1b[31mred\x1b[0m\r\nü\r\n");
    // t0 is only a closed tab, but its folder is saved like that of an open one.
    session.apply({ { "t1", "/p", "claude", conversation }, { "t0", "/p/old", "", std::nullopt } });

    auto rendered = render_session(session, "2026-12-18T10:57:34Z");
    ASSERT_TRUE(rendered.has_value()) << rendered.error();
    EXPECT_TRUE(rendered->cuts.empty());
    auto loaded = parse_session(rendered->text);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().detail;
    EXPECT_EQ(loaded->saved_at, "2026-12-18T10:57:34Z");
    // The first window comes back as the main window; the others wait to be opened again.
    ASSERT_EQ(loaded->windows().size(), 2u);
    EXPECT_EQ(loaded->windows()[0].label, "main");
    EXPECT_EQ(loaded->windows()[0].state, session.windows()[0].state);
    EXPECT_EQ(loaded->windows()[1].label, "");
    EXPECT_EQ(loaded->unopened_windows(), 1u);
    // The outer optional stands for a waiting window, the inner one for its saved geometry.
    EXPECT_EQ(loaded->next_unopened(), std::optional(std::optional(WindowGeometry { -5, 40, 900, 700, true })));
    EXPECT_EQ(loaded->terminals(), session.terminals());
}

TEST(SessionFile, ThatCannotBeUsedIsRefusedWithItsReason)
{
    Session session;
    ASSERT_TRUE(session.set_window_state("main", window_state("/p", { tab("t1") })));
    session.set_output("t1", numbered_lines(50, 40));
    // A valid file to start from, so that cutting it in half is the only thing wrong with the
    // first case.
    std::string whole = render_session(session, "2026-12-18T10:57:34Z")->text;
    // A format above the known one is reported as newer, whatever else the file holds, so it can
    // be told apart from a damaged file. Format zero or a format given as text counts as
    // unreadable.
    struct Case {
        const char* name;
        std::string text;
        LoadProblem problem;
    } cases[] = {
        { "cut in half", whole.substr(0, whole.size() / 2), LoadProblem::Unreadable },
        { "empty", "", LoadProblem::Unreadable },
        { "not an object", "[1]", LoadProblem::Unreadable },
        { "no format", R"({"windows": []})", LoadProblem::Unreadable },
        { "a format that is text", R"({"format": "1", "windows": []})", LoadProblem::Unreadable },
        { "format zero", R"({"format": 0, "windows": []})", LoadProblem::Unreadable },
        { "a newer format", R"({"format": 2, "windows": [], "whatever": {"comes": "next"}})", LoadProblem::Newer },
        { "windows not a list", R"({"format": 1, "windows": {}})", LoadProblem::Unreadable },
        { "a window without state", R"({"format": 1, "windows": [{"label": "main"}]})", LoadProblem::Unreadable },
        { "a tab without id", R"({"format": 1, "windows": [{"state": {"tabs": [{}]}}]})", LoadProblem::Unreadable },
        { "a geometry of text",
          R"({"format": 1, "windows": [{"state": {"tabs": []}, "geometry": {"x": "1", "y": 0, "width": 5, "height": 5}}]})",
          LoadProblem::Unreadable },
        { "an output that is a number", R"({"format": 1, "windows": [], "terminals": {"t": {"output": 5}}})",
          LoadProblem::Unreadable },
    };
    for (const auto& c : cases) {
        auto parsed = parse_session(c.text);
        // Stops the test here, because error() may not be asked of a result that holds a value.
        ASSERT_FALSE(parsed.has_value()) << c.name;
        EXPECT_EQ(parsed.error().problem, c.problem) << c.name;
        EXPECT_FALSE(parsed.error().detail.empty()) << c.name;
    }
    // The smallest file that is accepted: a format and a list of windows, even an empty one.
    EXPECT_TRUE(parse_session(R"({"format": 1, "windows": []})").has_value());
}

TEST(SessionFile, OverTheLimitTheLongestOutputsAreCutFirst)
{
    Session session;
    ASSERT_TRUE(session.set_window_state("main", window_state("/p", { tab("big"), tab("middle"), tab("small") })));
    // Escape sequences take six bytes each as JSON text: the limit counts the file, not the page's bytes.
    session.set_output("big", numbered_lines(3000, 200, "\x1b"));
    session.set_output("middle", numbered_lines(1000, 200));
    session.set_output("small", numbered_lines(100, 200));
    // Rendered with the default limit, where nothing is cut; its size is the measure for the
    // limits below.
    auto whole = render_session(session, "t");
    ASSERT_TRUE(whole.has_value());
    ASSERT_TRUE(whole->cuts.empty());

    // From one byte too few, where a small cut is enough, down to 30000, far below the 202000
    // bytes built for middle alone.
    for (std::size_t limit :
         { whole->text.size() - 1, whole->text.size() * 2 / 3, std::size_t(300'000), std::size_t(30'000) }) {
        SCOPED_TRACE(limit);
        auto rendered = render_session(session, "t", limit);
        ASSERT_TRUE(rendered.has_value()) << rendered.error();
        EXPECT_LE(rendered->text.size(), limit);
        auto loaded = parse_session(rendered->text);
        ASSERT_TRUE(loaded.has_value());
        std::map<std::string, std::size_t> cut;
        for (const auto& each : rendered->cuts) {
            // Only terminals that really lost something may be listed.
            EXPECT_LT(each.after, each.before);
            cut[each.terminal] = each.after;
        }
        // The longest loses first, and what each keeps is its end, from a line start.
        EXPECT_TRUE(cut.contains("big"));
        // Small is the shortest, so it may lose output only once middle has lost some too.
        if (cut.contains("small")) {
            EXPECT_TRUE(cut.contains("middle"));
        }
        for (const auto& [id, terminal] : loaded->terminals()) {
            // Compared with what the session held before rendering, since that is what the cuts
            // are made from.
            const std::string& before = *session.terminals().at(id).output;
            ASSERT_TRUE(terminal.output.has_value()) << id;
            EXPECT_TRUE(before.ends_with(*terminal.output)) << id;
            // Line numbers go up to 2999, so the colon of a whole line is at index 4 at most; a
            // tail starting inside the filler would have it much later. An output may also be cut
            // down to nothing.
            EXPECT_TRUE(terminal.output->empty() || terminal.output->find(':') < 6) << id;
            if (!cut.contains(id)) {
                EXPECT_EQ(*terminal.output, before) << id;
            }
        }
        std::string line = describe_cuts(rendered->cuts, limit);
        // The line for the log has to name every terminal that was cut, in quotes.
        for (const auto& [id, after] : cut)
            EXPECT_NE(line.find("\"" + id + "\""), std::string::npos) << line;
    }
    // Nothing but output can be cut: a session too large without it is refused, not written cut.
    auto refused = render_session(session, "t", 200);
    // The windows alone take more than 200 bytes, so dropping all the output would not make the
    // session fit.
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("even without the terminals' output"), std::string::npos);
}

TEST(RestoredState, EachTabStartsInAFolderThatExists)
{
    Session session;
    json state = window_state("/p", { tab("here"), tab("gone"), tab("unknown"), tab("agent") }, { tab("closed") });
    // The page names its own conversation for this tab, while the reading below gives another one,
    // so the test can tell which is used.
    state["tabs"][3]["agent"] = { { "program", "claude" }, { "sessionId", conversation } };
    ASSERT_TRUE(session.set_window_state("main", state));
    // The tab called unknown gets no reading at all, and the closed tab gets shell text in place
    // of an id.
    session.apply({ { "here", "/p/src", "", std::nullopt },
                    { "gone", "/p/deleted", "aider", std::nullopt },
                    { "agent", "/p", "claude", "00000000-0000-4000-8000-000000000000" },
                    { "closed", "/p/old", "claude", "$(rm -rf ~)" } });
    session.set_output("here", "earlier\r\n");
    std::set<std::string> folders { "/p", "/p/src", "/p/old", "/home/u" };
    // The set is captured by reference, so giving it new folders further down changes what exists
    // for this same context.
    RestoreContext context { .is_folder = [&](const std::string& f) { return folders.contains(f); },
                             .home = "/home/u" };

    json restored = restored_state(session, "main", context);
    ASSERT_TRUE(restored.is_object());
    const json& tabs = restored["tabs"];
    // A saved folder that exists is used. /p/deleted does not, so its tab starts in the project
    // folder /p, is marked as gone and still tells its old folder. A tab with no saved folder also
    // starts in /p, but nothing is gone there.
    struct Expect {
        std::size_t index;
        const char* folder;
        bool gone;
        json saved;
    } expected[] = {
        { 0, "/p/src", false, "/p/src" },
        { 1, "/p", true, "/p/deleted" },
        { 2, "/p", false, nullptr },
        { 3, "/p", false, "/p" },
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(tabs[e.index]["folder"], e.folder);
        EXPECT_EQ(tabs[e.index]["folderGone"], e.gone);
        EXPECT_EQ(tabs[e.index]["savedFolder"], e.saved);
        EXPECT_EQ(tabs[e.index]["name"], "tab"); // the page's own fields stay
    }
    EXPECT_EQ(tabs[0]["output"], "earlier\r\n");
    EXPECT_FALSE(tabs[1].contains("output"));
    // Without an agent the field is null; output, in contrast, is left out when there is none.
    EXPECT_EQ(tabs[0]["agent"], nullptr);
    // The agent's conversation: the page's own id first, else the one the host found, never a text
    // that is no conversation id (it is typed into a shell).
    EXPECT_EQ(tabs[1]["agent"], json({ { "program", "aider" }, { "sessionId", nullptr } }));
    // The host had found the id made of zeros for this tab; the page's own id wins.
    EXPECT_EQ(tabs[3]["agent"], json({ { "program", "claude" }, { "sessionId", conversation } }));
    EXPECT_EQ(restored["closedTabs"][0]["folder"], "/p/old");
    // The program is kept and only the unusable id becomes null, so the agent is still known but
    // no conversation is named.
    EXPECT_EQ(restored["closedTabs"][0]["agent"], json({ { "program", "claude" }, { "sessionId", nullptr } }));
    EXPECT_EQ(restored["layout"], state["layout"]);

    // Without the output setting, and with the project folder gone too.
    folders = { "/home/u" };
    context.with_output = false;
    restored = restored_state(session, "main", context);
    // Neither /p/src nor the project folder /p exists now, so the home folder is the last resort.
    EXPECT_EQ(restored["tabs"][0]["folder"], "/home/u");
    EXPECT_EQ(restored["tabs"][0]["folderGone"], true);
    EXPECT_FALSE(restored["tabs"][0].contains("output"));
    // A label the session does not know gives null, not an empty state.
    EXPECT_EQ(restored_state(session, "window-2", context), nullptr);

    // A closed tab comes back alone the same way (reopening it), by its terminal id.
    folders = { "/p", "/p/old" };
    context.with_output = true;
    json closed = saved_tab(session, "closed", context);
    EXPECT_EQ(closed["folder"], "/p/old");
    EXPECT_EQ(closed["agent"], json({ { "program", "claude" }, { "sessionId", nullptr } }));
    // An open tab can be asked for by its id as well, and falls back to the project folder in the
    // same way.
    EXPECT_EQ(saved_tab(session, "gone", context)["folder"], "/p");
    EXPECT_EQ(saved_tab(session, "gone", context)["folderGone"], true);
    EXPECT_EQ(saved_tab(session, "nobody", context), nullptr);
}

TEST(Session, AWindowOpenedAgainTakesTheGeometryItReportedEarly)
{
    auto loaded = parse_session(R"({"format": 1, "windows": [{"state": {"tabs": []}},
        {"state": {"tabs": [{"terminalId": "t"}]}, "geometry": {"x": 1, "y": 2, "width": 300, "height": 200}}]})");
    ASSERT_TRUE(loaded.has_value());
    // The first window of the file becomes main; the second has no label yet and waits with the
    // geometry 1, 2, 300, 200.
    Session session = std::move(*loaded);
    session.set_geometry("window-2", { 5, 6, 310, 210, false }); // reported while the window was made
    // Follows the order in SessionStore::open_restored_windows(), where a window can report its
    // geometry before its label is passed on.
    session.name_next_unopened("window-2");
    // The early report and the waiting window become one entry: three windows here would mean they
    // were not joined.
    ASSERT_EQ(session.windows().size(), 2u);
    EXPECT_EQ(session.windows()[1].label, "window-2");
    // The reported geometry replaces the saved one, as it is where the window really is; the tabs
    // still come from the file.
    EXPECT_EQ(session.windows()[1].geometry, (WindowGeometry { 5, 6, 310, 210, false }));
    EXPECT_EQ(session.windows()[1].state["tabs"][0]["terminalId"], "t");
    EXPECT_EQ(session.unopened_windows(), 0u);
}
