/*
 * Runs the session store against a real file in a fresh temporary folder, with the host's
 * settings, terminals, folders and log played by fixture members that the option callbacks read or
 * fill. A typical test saves through one store, then flushes or stops it, and either parses the
 * file or makes a second store on the same path, as the next start of the app would. The store
 * works on a thread of its own, so the data shared with its callbacks is guarded by `live_lock`.
 * The last test goes through the command table and a fake window host instead of calling the store
 * alone.
 */
#include "session/session_store.h"

#include "common/tests/eventually.h"
#include "core/tests/fakes.h"
#include "session/session_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace bw;
using namespace bw::session;
using bw::testing_support::eventually;
using nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The callbacks made by `options` capture this fixture, so a store must not outlive it. The stores
// are locals of the test bodies, which keeps that rule.
class SessionStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X's in place, so they must come last and the
        // text must be a writable copy.
        std::string pattern = (fs::temp_directory_path() / "bw-session-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        file = root / "state" / "brindlewick" / "session.json";
        // Only the project folders are made. The parent of `file` does not exist yet, so a save
        // can succeed only if the store creates it.
        fs::create_directories(root / "project" / "src");
    }
    // Runs after the test body has returned, when the stores declared there are already destroyed.
    void TearDown() override { fs::remove_all(root); }

    // The short default interval lets a background save come within a test's patience; a test that
    // wants only its own flush passes a long one. The callbacks read the members at each call, so
    // a later change of a member is seen without new options.
    StoreOptions options(std::chrono::milliseconds interval = 20ms)
    {
        // Designated initializers must follow the order in which StoreOptions declares its fields;
        // a field added here has to go in its declared place.
        return { .file = file,
                 .settings = [this] { return settings; },
                 .live_terminals =
                     [this] {
                         std::lock_guard guard(live_lock);
                         return live;
                     },
                 .folder_of = [this](pid_t pid) -> std::optional<std::string> {
                     std::lock_guard guard(live_lock);
                     // Looks up without inserting, so asking about an unknown pid answers "no
                     // folder" and leaves the map as it was.
                     auto found = folders.find(pid);
                     return found == folders.end() ? std::nullopt : std::optional(found->second);
                 },
                 .find_agent_session = {},
                 .is_folder = {},
                 .home = (root / "home").string(),
                 .interval = interval,
                 .log =
                     [this](const std::string& line) {
                         std::lock_guard guard(live_lock);
                         logged.push_back(line);
                     } };
    }

    // A missing file gives an empty text, on which json::parse throws. Callers therefore wait for
    // the file, flush or stop the store first.
    std::string read_file() const
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Builds a window state with one tab per id: state({ "t1" }) gives a tab with terminalId "t1"
    // and name "tab t1". As the name follows from the id, a test can tell whose tab came back.
    json state(std::vector<std::string> ids) const
    {
        // Made an array at once so that state({}) holds `[]`; a default json would stay null when
        // the loop adds nothing.
        json tabs = json::array();
        for (const auto& id : ids)
            tabs.push_back({ { "terminalId", id }, { "name", "tab " + id } });
        return { { "project", (root / "project").string() }, { "view", "terminal" }, { "tabs", tabs } };
    }

    fs::path root;
    fs::path file;
    // The callback reads this without a lock, so tests assign it only while no store is alive.
    RestoreSettings settings;
    // Guards `live`, `folders` and `logged`, which the callbacks use and the tests change or read
    // beside a running store.
    std::mutex live_lock;
    std::vector<LiveTerminal> live;
    std::map<pid_t, std::string> folders;
    std::vector<std::string> logged;
};

}

TEST_F(SessionStoreTest, NoFileIsACleanStart)
{
    SessionStore store(options());
    json reply = store.restored_window("main");
    EXPECT_EQ(reply["restore"], false);
    // On a json that is not const, [] creates a missing key as null, so this check and the next
    // pass for an absent value as well as for an explicit null.
    EXPECT_EQ(reply["notice"], nullptr);
    EXPECT_EQ(reply["state"], nullptr);
    EXPECT_FALSE(fs::exists(file)); // nothing changed, nothing written
}

TEST_F(SessionStoreTest, SavesWhatChangedWithinTheIntervalAndOnlyThen)
{
    SessionStore store(options());
    ASSERT_TRUE(store.save_window_state("main", state({ "t1" })));
    store.save_output("t1", "hello\r\n");
    // No flush is called: the file can only come from the store's own save after the interval.
    ASSERT_TRUE(eventually([&] { return fs::exists(file); }));
    json saved = json::parse(read_file());
    EXPECT_EQ(saved["format"], session_format);
    EXPECT_EQ(saved["windows"][0]["state"]["tabs"][0]["name"], "tab t1");
    EXPECT_EQ(saved["terminals"]["t1"]["output"], "hello\r\n");
    // For this user only, and no temporary file left beside it.
    struct stat info { };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // st_mode also carries the file type, which the mask removes; 0600 is read and write for the
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename(), "session.json");
    // A window state has to be an object; an array is refused and the result holds no value.
    EXPECT_FALSE(store.save_window_state("main", json::array()).has_value());
}

TEST_F(SessionStoreTest, AFlushSavesAtOnceWithTheShellsCurrentFolders)
{
    // An hour puts the periodic save out of reach, so what is read back is the work of flush.
    SessionStore store(options(std::chrono::hours(1)));
    ASSERT_TRUE(store.save_window_state("main", state({ "t1", "t2" })));
    {
        std::lock_guard guard(live_lock);
        // The second value is the pid that `folders` is keyed by. "elsewhere" runs too, but no
        // saved window has a tab for it, so it must stay out of the file.
        live = { { "t1", 101, -1, "" }, { "t2", 102, 140, "claude" }, { "elsewhere", 103, -1, "" } };
        folders = { { 101, (root / "project" / "src").string() }, { 102, "/somewhere" }, { 103, "/x" } };
    }
    ASSERT_TRUE(store.flush(5s));
    json saved = json::parse(read_file());
    EXPECT_EQ(saved["terminals"]["t1"]["folder"], (root / "project" / "src").string());
    EXPECT_EQ(saved["terminals"]["t2"]["agent"], "claude");
    EXPECT_FALSE(saved["terminals"].contains("elsewhere"));

    // The user changes folder in a shell: the next save follows, with no call from the page.
    {
        std::lock_guard guard(live_lock);
        folders[101] = root.string();
    }
    ASSERT_TRUE(store.flush(5s));
    EXPECT_EQ(json::parse(read_file())["terminals"]["t1"]["folder"], root.string());
}

// Closing with `false` takes a window out of the session, even `main`; closing with `true` keeps
// it. Three are saved and two taken out, so one is left and the next start counts zero others.
TEST_F(SessionStoreTest, TheNextStartGetsEveryWindowBackButOneClosedAlone)
{
    {
        SessionStore store(options());
        ASSERT_TRUE(store.save_window_state("main", state({ "t1" })));
        ASSERT_TRUE(store.save_window_state("window-2", state({ "t2" })));
        ASSERT_TRUE(store.save_window_state("window-3", state({ "t3" })));
        store.window_geometry_changed("window-3", { 50, 60, 700, 500, false });
        store.window_closed("window-2", false); // closed by the user: leaves
        store.window_closed("main", false);
        store.window_closed("window-3", true); // the last: the app ends, the session stays
        store.stop(5s);
    }
    // The window left open last comes back as the main window, alone.
    SessionStore next(options());
    json main = next.restored_window("main");
    ASSERT_EQ(main["restore"], true);
    EXPECT_EQ(main["state"]["tabs"][0]["terminalId"], "t3");
    EXPECT_EQ(main["otherWindows"], 0);
}

TEST_F(SessionStoreTest, OpensTheOtherWindowsOnceWhereTheyWere)
{
    {
        SessionStore store(options());
        ASSERT_TRUE(store.save_window_state("main", state({ "t1" })));
        store.window_geometry_changed("main", { 1, 2, 1000, 700, false });
        ASSERT_TRUE(store.save_window_state("window-4", state({ "t2" })));
        store.window_geometry_changed("window-4", { 300, 200, 640, 480, true });
        ASSERT_TRUE(store.save_window_state("window-5", state({ "t3" })));
        // No window was closed, so all three stay in the session: one returns as main and two are
        // left to open.
        store.stop(5s);
    }
    SessionStore next(options());
    json main = next.restored_window("main");
    EXPECT_EQ(main["otherWindows"], 2);
    std::vector<std::optional<WindowGeometry>> asked;
    std::optional<WindowGeometry> main_placed;
    // Incremented before use, so the new labels are window-2 and window-3. They differ on purpose
    // from the saved window-4 and window-5, to show that the state moves to the new label.
    int counter = 1;
    auto open = [&](const std::optional<WindowGeometry>& geometry) -> std::expected<std::string, std::string> {
        asked.push_back(geometry);
        return "window-" + std::to_string(++counter);
    };
    auto opened = next.open_restored_windows(open, [&](const WindowGeometry& g) { main_placed = g; });
    EXPECT_EQ(opened, (std::vector<std::string> { "window-2", "window-3" }));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], (WindowGeometry { 300, 200, 640, 480, true }));
    // window-5 never reported a geometry, so its opener is asked without one and the host may
    // place it.
    EXPECT_EQ(asked[1], std::nullopt);
    // The main window exists already, so its geometry goes to the second callback and not through
    // `open`.
    EXPECT_EQ(main_placed, (WindowGeometry { 1, 2, 1000, 700, false }));
    // Each new window's page finds its own part under its new label.
    EXPECT_EQ(next.restored_window("window-2")["state"]["tabs"][0]["terminalId"], "t2");
    EXPECT_EQ(next.restored_window("window-3")["state"]["tabs"][0]["terminalId"], "t3");
    // The saved windows are handed out once; a repeated call opens nothing.
    EXPECT_TRUE(next.open_restored_windows(open, [](const WindowGeometry&) {}).empty());
}

TEST_F(SessionStoreTest, AFileThatCannotBeReadIsKeptAsideWithANotice)
{
    {
        SessionStore store(options());
        ASSERT_TRUE(store.save_window_state("main", state({ "t1" })));
        store.save_output("t1", std::string(4000, 'x'));
        store.stop(5s);
    }
    // Each case damages the file in another way: half of a JSON object lacks its closing brace and
    // cannot be parsed, while the second text parses but names a format the store does not know.
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> damage;
        const char* kind;
    } cases[] = {
        { "cut in half", [](const std::string& whole) { return whole.substr(0, whole.size() / 2); }, "unreadable" },
        { "from a newer version", [](const std::string&) { return std::string(R"({"format": 9, "windows": []})"); },
          "newer" },
    };
    // Read once before the loop, because each round overwrites the file and the store then moves
    // it away.
    std::string whole = read_file();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = c.damage(whole);
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the store opens it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
        SessionStore store(options());
        json reply = store.restored_window("main");
        EXPECT_EQ(reply["restore"], false);
        ASSERT_TRUE(reply["notice"].is_object());
        EXPECT_EQ(reply["notice"]["kind"], c.kind);
        ASSERT_TRUE(reply["notice"]["keptAs"].is_string());
        fs::path kept = reply["notice"]["keptAs"].get<std::string>();
        EXPECT_EQ(kept.parent_path(), file.parent_path());
        EXPECT_TRUE(kept.filename().string().starts_with(std::string("session.json.") + c.kind + "-"));
        std::ifstream in(kept, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // The copy must equal the damaged text byte for byte, so that nothing the user had is
        // lost.
        EXPECT_EQ(text.str(), damaged);
        EXPECT_FALSE(fs::exists(file));
        // The notice is told once.
        EXPECT_EQ(store.restored_window("main")["notice"], nullptr);
        fs::remove(kept);
    }
}

TEST_F(SessionStoreTest, FollowsTheRestoreSettings)
{
    {
        SessionStore store(options());
        ASSERT_TRUE(store.save_window_state("main", state({ "t1" })));
        ASSERT_TRUE(store.save_window_state("window-2", state({ "t2" })));
        store.save_output("t1", "earlier\r\n");
        store.stop(5s);
    }
    settings = { .terminals = true, .output = false };
    {
        SessionStore store(options());
        json main = store.restored_window("main");
        EXPECT_EQ(main["restore"], true);
        // The file does hold output for t1; the setting is applied when restoring.
        EXPECT_FALSE(main["state"]["tabs"][0].contains("output"));
        // `live` is empty in this test, so no shell folder was known for t1 and the window's
        // project stands in.
        EXPECT_EQ(main["state"]["tabs"][0]["folder"], (root / "project").string());
    }
    // Output alone restores nothing: without terminals there is no tab to show it in.
    settings = { .terminals = false, .output = true };
    SessionStore store(options());
    json main = store.restored_window("main");
    EXPECT_EQ(main["restore"], false);
    EXPECT_EQ(main["state"], nullptr);
    EXPECT_EQ(main["otherWindows"], 0);
    EXPECT_TRUE(store
                    .open_restored_windows(
                        [](const std::optional<WindowGeometry>&) -> std::expected<std::string, std::string> {
                            // ADD_FAILURE records the failure and goes on; FAIL() would need a
                            // function returning void, and this one must return a label.
                            ADD_FAILURE() << "no window may open";
                            return "window-2";
                        },
                        [](const WindowGeometry&) {})
                    .empty());
}

TEST_F(SessionStoreTest, ALargeSessionIsCutAndSaysWhat)
{
    auto opts = options();
    opts.limit = 64 * 1024;
    SessionStore store(opts);
    ASSERT_TRUE(store.save_window_state("main", state({ "noisy", "quiet" })));
    std::string noisy;
    // The lines have 27 characters plus the digits of `i`, which adds up to 122890 bytes, nearly
    // twice the limit of 65536 even before JSON escapes each line end. Something has to be cut.
    for (int i = 0; i < 4000; ++i)
        noisy += "line " + std::to_string(i) + " of a long build log\r\n";
    store.save_output("noisy", noisy);
    store.save_output("quiet", "$ ls\r\n");
    ASSERT_TRUE(store.flush(5s));
    std::string text = read_file();
    EXPECT_LE(text.size(), opts.limit);
    json saved = json::parse(text);
    EXPECT_EQ(saved["terminals"]["quiet"]["output"], "$ ls\r\n");
    // The cut takes the oldest output; the newest line has to survive whole.
    EXPECT_TRUE(
        saved["terminals"]["noisy"]["output"].get<std::string>().ends_with("line 3999 of a long build log\r\n"));
    // Declared after the store and so released before the store is destroyed, which leaves the
    // lock free for callbacks during its shutdown.
    std::lock_guard guard(live_lock);
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged.back().find("\"noisy\""), std::string::npos) << logged.back();
    EXPECT_EQ(logged.back().find("\"quiet\""), std::string::npos) << logged.back();
}

TEST_F(SessionStoreTest, WhatPagesSaveWhileTheFileIsReadGoesOverIt)
{
    {
        SessionStore store(options());
        ASSERT_TRUE(store.save_window_state("main", state({ "old" })));
        ASSERT_TRUE(store.save_window_state("window-2", state({ "other" })));
        store.stop(5s);
    }
    // The file is read on the store's thread, after the settings; hold it there.
    std::mutex gate;
    // Locked before the store exists, since its thread may ask for the settings at once and would
    // otherwise get to the file first.
    std::unique_lock held(gate);
    auto opts = options();
    opts.settings = [&] {
        std::lock_guard wait(gate);
        return RestoreSettings {};
    };
    SessionStore store(opts);
    ASSERT_TRUE(store.save_window_state("main", state({ "new" })));
    store.save_output("new", "typed meanwhile\r\n");
    // Released before the query, whose answer needs the file: it counts window-2, which only the
    // file knows.
    held.unlock();
    json main = store.restored_window("main");
    EXPECT_EQ(main["state"]["tabs"][0]["terminalId"], "new");
    EXPECT_EQ(main["state"]["tabs"][0]["output"], "typed meanwhile\r\n");
    EXPECT_EQ(main["otherWindows"], 1); // the other window of the file is still there to open
}

TEST_F(SessionStoreTest, TheCommandsOpenTheSavedWindowsThroughTheWindowHost)
{
    {
        SessionStore store(options());
        ASSERT_TRUE(store.save_window_state("main", state({ "t1" })));
        ASSERT_TRUE(store.save_window_state("window-7", state({ "t2" })));
        store.window_geometry_changed("window-7", { 30, 40, 500, 400, false });
        store.stop(5s);
    }
    SessionStore store(options());
    fakes::FakeWindowHost windows;
    CommandTable table;
    register_session_commands(table, store, windows);

    auto main = table.call("get_restored_window_state", { { "label", "main" } });
    ASSERT_TRUE(main.has_value()) << main.error();
    EXPECT_EQ((*main)["otherWindows"], 1);
    EXPECT_EQ(table.call("open_restored_windows", json::object()), json({ "window-2" }));
    ASSERT_EQ(windows.created.size(), 1u);
    // The saved label window-7 is not reused. The first window opened gets window-2, its title
    // carries the same number, and the geometry comes from the saved window.
    EXPECT_EQ(windows.created[0].label, "window-2");
    EXPECT_EQ(windows.created[0].title, "Brindlewick 2");
    EXPECT_EQ(windows.created[0].geometry, (WindowGeometry { 30, 40, 500, 400, false }));
    EXPECT_EQ((*table.call("get_restored_window_state", { { "label", "window-2" } }))["state"]["tabs"][0]["terminalId"],
              "t2");

    EXPECT_EQ((*table.call("get_saved_tab", { { "terminalId", "t2" } }))["name"], "tab t2");
    // An unknown terminal is no error: the call succeeds with null.
    EXPECT_EQ(table.call("get_saved_tab", { { "terminalId", "t9" } }), json(nullptr));

    // Each case is wrong in one point, so its error text can be compared exactly. The state for
    // window-x, for instance, is valid though empty, which leaves the label as the reason.
    struct Bad {
        const char* command;
        json arguments;
        const char* error;
    } bad[] = {
        { "get_restored_window_state", { { "label", "popup" } }, "there is no window labelled popup" },
        { "save_window_session",
          { { "label", "main" }, { "state", { { "tabs", "t1" } } } },
          "`tabs` of the window state must be an array" },
        { "save_window_session",
          { { "label", "window-x" }, { "state", state({}) } },
          "there is no window labelled window-x" },
        { "save_terminal_output", { { "terminalId", "" }, { "output", "x" } }, "a terminal id must not be empty" },
    };
    for (const auto& each : bad) {
        auto reply = table.call(each.command, each.arguments);
        // Fatal on purpose: error() may not be called on a result that holds a value.
        ASSERT_FALSE(reply.has_value()) << each.command;
        EXPECT_EQ(reply.error(), each.error);
    }
    // A refused state leaves the one before.
    EXPECT_EQ((*table.call("get_restored_window_state", { { "label", "main" } }))["state"]["tabs"][0]["terminalId"],
              "t1");
}
