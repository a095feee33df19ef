/*
 * Runs the tool commands through a CommandTable against small shell scripts that stand in for
 * xdg-open, gio, gh, ollama and which. Each test has its own home, data folders and PATH, so what
 * is installed there is mostly what the test put there. The scripts append their arguments and
 * PATH to one shared log, and the tests read it to learn what was started, and how. Counting the
 * child processes of the test shows whether a program still runs or was left unreaped.
 */
#include "common/tests/eventually.h"
#include "tools/external_tools.h"
#include "tools/search_path.h"

#include "../../storage/tests/temp_home.h"
#include "common/atomic_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <pwd.h>
#include <thread>

using namespace bw;
using nlohmann::json;
namespace fs = std::filesystem;

using bw::testing_support::eventually;

namespace {

// Processes whose parent is this test process, zombies included.
int child_count()
{
    int count = 0;
    std::string self = std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Some entries of /proc are not processes, and a process may end between the listing and
        // the read; both are passed over.
        if (!std::getline(stat, line))
            continue;
        // "pid (comm) state ppid ...": comm may contain spaces, so parse after the last ')'.
        std::size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        // Skips ") " so that the state is the first word: "12 (a b) S 7 ..." gives "S" and "7".
        std::istringstream rest(line.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == self)
            ++count;
    }
    return count;
}

class ExternalTools : public test_support::TempHomeTest {
protected:
    void SetUp() override
    {
        // Must come first: the paths and the environment used below belong to the base class.
        TempHomeTest::SetUp();
        tools::register_tool_commands(table);
        host_bin = root / "host-bin";
        fs::create_directories(host_bin);
        fs::create_directories(home / ".local/bin");
        log = root / "calls.log";
        // The host's PATH: the fakes' folder and the system, without the user's own folders.
        env.set("PATH", host_bin.string() + ":/usr/bin:/bin");
        // Replaces the default system folders, so that desktop entries installed on the machine
        // cannot change a result.
        env.set("XDG_DATA_DIRS", (root / "system-share").string());
    }

    // A stand-in program that records its arguments (one per line, then a line "--") and the PATH
    // it saw, then runs `body`.
    void fake(const fs::path& path, const std::string& body = "")
    {
        fs::create_directories(path.parent_path());
        // "$@" in quotes keeps an argument with spaces on one line. The log is appended to, so
        // several calls stand in order, while the script itself is overwritten when the same path
        // is faked again.
        std::ofstream(path) << "#!/bin/sh\n"
                            << "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo --; echo \"PATH=$PATH\"; } >> '"
                            << log.string() << "'\n"
                            << body << "\n";
        fs::permissions(path, fs::perms(0755));
    }
    std::string calls() { return read_whole_file(log).value_or(""); }

    CommandTable table;
    fs::path host_bin;
    fs::path log;
};

// Wraps a text as a failed CommandResult, so that a whole result can be compared with EXPECT_EQ.
CommandResult error(const std::string& text)
{
    return std::unexpected(text);
}

}

TEST_F(ExternalTools, AugmentedSearchPathPutsTheUsersFoldersFirst)
{
    env.set("HOME", "/home/ada");
    env.set("PATH", "/a:/b");
    EXPECT_EQ(tools::augmented_search_path(),
              "/home/ada/.local/bin:/home/ada/.cargo/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/a:/b");
    env.set("PATH", std::nullopt);
    EXPECT_EQ(tools::augmented_search_path(),
              "/home/ada/.local/bin:/home/ada/.cargo/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:");
    // Without HOME the folder comes from the user database. The expected value is read there too,
    // since it differs between machines.
    env.set("HOME", std::nullopt);
    passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(tools::augmented_search_path().starts_with(std::string(entry->pw_dir) + "/.local/bin:"));
}

TEST_F(ExternalTools, CheckToolFindsToolsInTheUsersFoldersThroughWhich)
{
    fake(home / ".local/bin/bw-local-tool");
    fake(home / ".cargo/bin/bw-cargo-tool");
    // Created without the execute bit: a file of the right name in the right folder is not enough.
    std::ofstream(home / ".local/bin/bw-not-executable") << "x";
    struct Case {
        const char* tool;
        bool installed;
    } cases[] = {
        { "bw-local-tool", true },    { "bw-cargo-tool", true },      { "sh", true },
        { "bw-no-such-tool", false }, { "bw-not-executable", false }, { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(table.call("check_tool_installed", { { "tool", c.tool } }), json(c.installed)) << c.tool;
    EXPECT_EQ(calls(), "") << "the tools themselves were never run";
}

TEST_F(ExternalTools, CheckToolPassesTheNameAsOneArgumentWithTheAugmentedPath)
{
    // This folder comes first on the augmented path, so the script is run in place of the system's
    // `which`. Its exit status is 0 just for the argument "yes".
    fake(home / ".local/bin/which", "[ \"$1\" = yes ]");
    // If a shell split this text, the first argument would be "yes" and the check would succeed.
    // Passed whole, it differs from "yes" and the answer is false.
    std::string hostile = "yes; touch pwned $(touch pwned2)";
    EXPECT_EQ(table.call("check_tool_installed", { { "tool", hostile } }), json(false));
    EXPECT_EQ(table.call("check_tool_installed", { { "tool", "yes" } }), json(true));
    EXPECT_EQ(calls(), hostile + "\n--\nPATH=" + tools::augmented_search_path() +
                           "\nyes\n--\nPATH=" + tools::augmented_search_path() + "\n");
    // The `touch` commands in the text would have created their files in the current folder.
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(ExternalTools, CheckAppInstalledByExecutableOrDesktopEntry)
{
    EXPECT_EQ(table.call("check_app_installed", { { "appName", "Lumivard" } }), json(false));

    fake(home / ".local/bin/lumivard");
    fs::create_directories(data_home / "applications");
    std::ofstream(data_home / "applications/org.example.Viewer.desktop") << "[Desktop Entry]\n";
    fs::create_directories(root / "system-share/applications");
    std::ofstream(root / "system-share/applications/inkpad.desktop") << "[Desktop Entry]\n";
    // A folder whose name ends in ".desktop" must not count as an entry.
    fs::create_directories(root / "system-share/applications/folder.desktop");
    // "Lumi" is just the start of a name and "Example" a middle part of an id, so neither matches.
    // Seen from ~/.local/bin, "../bin/lumivard" does lead to the program, so it is the form of the
    // name that rules it out.
    struct Case {
        const char* app;
        bool installed;
    } cases[] = {
        { "Lumivard", true }, // executable in lower case on the augmented path
        { "Viewer", true }, // reverse-DNS desktop entry in the user's data folder
        { "viewer", true },   { "Inkpad", true }, // desktop entry in a system data folder
        { "Lumi", false },    { "Example", false },         { "folder", false },  { "", false },
        { "..", false },      { "../bin/lumivard", false }, { "Inkpad/", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(table.call("check_app_installed", { { "appName", c.app } }), json(c.installed)) << c.app;
}

TEST_F(ExternalTools, OpenFileStartsTheOpenerWithoutWaitingAndReapsIt)
{
    // The opener loops until this file exists, which lets the test decide when it ends.
    fs::path release = root / "release";
    fake(host_bin / "xdg-open", "while [ ! -e '" + release.string() + "' ]; do sleep 0.01; done");
    std::string file = (root / "my file.pdf").string();

    ASSERT_EQ(table.call("open_file_external", { { "path", file }, { "useLumivard", false } }), json(nullptr));
    // The command came back while the opener is still running.
    ASSERT_TRUE(eventually([&] { return calls().find("--\n") != std::string::npos; }));
    // The opener's own `sleep` is a child of the opener and is not counted here.
    EXPECT_EQ(child_count(), 1);
    // The space in the file name must not split it into two arguments.
    EXPECT_TRUE(calls().starts_with(file + "\n--\n")) << calls();

    std::ofstream(release) << "";
    EXPECT_TRUE(eventually([&] { return child_count() == 0; })) << "the opener was not reaped";
}

TEST_F(ExternalTools, OpenFilePrefersLumivardOnlyWhenAskedAndInstalled)
{
    // The body runs after the log entry is written, so the name of the program becomes the last
    // line of the log.
    fake(host_bin / "xdg-open", "echo xdg-open >> '" + log.string() + "'");
    fake(host_bin / "gio", "echo gio >> '" + log.string() + "'");
    std::string file = "/projects/p/.brindlewick/assets/1_a.png";
    auto open = [&](bool use_lumivard) {
        fs::remove(log);
        EXPECT_EQ(table.call("open_file_external", { { "path", file }, { "useLumivard", use_lumivard } }),
                  json(nullptr));
        // Waiting until no child is left ensures that the last line has been written before the
        // log is read.
        EXPECT_TRUE(eventually([&] { return child_count() == 0 && !calls().empty(); }));
        // Drops the PATH line, which is of no interest here: "f\n--\nPATH=x\ngio\n" becomes
        // "f\n--\ngio\n". The search starts at size - 2 to step over the final newline.
        std::string lines = calls();
        return lines.substr(0, lines.find("PATH=")) + lines.substr(lines.rfind('\n', lines.size() - 2) + 1);
    };

    EXPECT_EQ(open(true), file + "\n--\nxdg-open\n"); // not installed: the default application
    fs::create_directories(data_home / "applications");
    std::ofstream(data_home / "applications/Lumivard.desktop") << "[Desktop Entry]\n";
    // With just a desktop entry there is no program to run directly, so gio gets the entry and
    // then the file.
    EXPECT_EQ(open(true),
              "launch\n" + (data_home / "applications/Lumivard.desktop").string() + "\n" + file + "\n--\ngio\n");
    // The desktop entry is still there, so this shows that an executable is preferred to it.
    fake(home / ".local/bin/Lumivard", "echo lumivard >> '" + log.string() + "'");
    EXPECT_EQ(open(true), file + "\n--\nlumivard\n");
    EXPECT_EQ(open(false), file + "\n--\nxdg-open\n");
}

TEST_F(ExternalTools, OpenFileErrors)
{
    // No opener can be found in this folder, so starting it fails and the system's error becomes
    // the command's error.
    env.set("PATH", "/nonexistent");
    EXPECT_EQ(table.call("open_file_external", { { "path", "/x.pdf" }, { "useLumivard", false } }),
              error("No such file or directory (os error 2)"));
    fake(host_bin / "xdg-open");
    // The opener can be found now, so the errors below come from the check of the path and not
    // from a missing program.
    env.set("PATH", host_bin.string());
    // None of these is an absolute path; the first would also look like an option to the opener.
    for (const char* bad : { "--help", "relative.pdf", "" }) {
        auto r = table.call("open_file_external", { { "path", bad }, { "useLumivard", false } });
        ASSERT_FALSE(r) << bad;
        EXPECT_TRUE(r.error().starts_with("Invalid path")) << r.error();
    }
    // No call and no child: the path is refused before a process is started.
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(child_count(), 0);
}

TEST_F(ExternalTools, GithubApiRunsGhAndReportsItsErrors)
{
    fs::path mode = root / "gh-mode";
    fake(home / ".local/bin/gh",
         "case $(cat '" + mode.string() +
             "') in\n"
             "ok) printf '{\"login\":\"ada\"}' ;;\n"
             "fail) printf 'HTTP 404: Not Found\\n' >&2; printf '{\"message\":\"x\"}'; exit 1 ;;\n"
             "binary-err) printf '\\377' >&2; exit 1 ;;\n"
             "binary-out) printf 'ok\\377' ;;\n"
             "esac");
    // "fail" writes to both streams to show that the standard error is what gets reported. The
    // byte \377 cannot occur in UTF-8: on the standard error it leads to a fixed text, and in the
    // output it is reported by position, index 2 after "ok".
    struct Case {
        const char* mode;
        CommandResult result;
    } cases[] = {
        { "ok", json("{\"login\":\"ada\"}") },
        { "fail", error("HTTP 404: Not Found\n") },
        { "binary-err", error("gh api failed") },
        { "binary-out", error("the output of gh is not valid UTF-8 (invalid byte sequence at index 2)") },
    };
    for (const auto& c : cases) {
        std::ofstream(mode) << c.mode;
        EXPECT_EQ(table.call("github_api", { { "endpoint", "repos/o/r" } }), c.result) << c.mode;
    }
    // Compares just the beginning, because the log holds one entry for each case.
    EXPECT_TRUE(calls().starts_with("api\nrepos/o/r\n--cache\n5m\n--\nPATH=" + tools::augmented_search_path() + "\n"))
        << calls();

    // gh would read an endpoint that begins with a dash as an option.
    auto r = table.call("github_api", { { "endpoint", "--hostname=evil.example" } });
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Invalid endpoint")) << r.error();
}

TEST_F(ExternalTools, GhThatNeverAnswersIsStoppedWithWhatItStartedAtItsTimeLimit)
{
    // gh waiting for a network that never answers, with a helper of its own holding the pipes.
    fs::path helper_pid = root / "helper-pid";
    // The background `sleep` inherits gh's output pipes. If gh alone were stopped, the pipes would
    // stay open for up to 30 s and a reader waiting for their end would hang.
    fake(home / ".local/bin/gh", "sleep 30 & echo $! > '" + helper_pid.string() + "'; wait");
    auto started = std::chrono::steady_clock::now();
    auto r = tools::github_api("user", std::chrono::milliseconds(300));
    // Well above the limit of 300 ms to allow for a slow machine, and well below the helper's 30
    // s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(r, std::unexpected(std::string("gh: no answer within 300 ms; the program was stopped")));
    ASSERT_TRUE(fs::exists(helper_pid));
    pid_t helper = std::stoi(read_whole_file(helper_pid).value_or("0"));
    // An empty line means that the process is gone. State Z also counts: the helper has ended and
    // waits to be reaped by its new parent, which is not this test.
    EXPECT_TRUE(eventually([&] {
        std::ifstream in("/proc/" + std::to_string(helper) + "/stat");
        std::string stat;
        std::getline(in, stat);
        return stat.empty() || stat.find(") Z") != std::string::npos;
    })) << "the helper outlived gh's limit";
    // gh itself is a child of this process and must have been reaped after it was stopped.
    EXPECT_TRUE(eventually([&] { return child_count() == 0; }));
}

TEST_F(ExternalTools, GithubApiWithoutGh)
{
    // These folders are on the augmented path whatever PATH says, so a gh installed there cannot
    // be hidden and the test is skipped.
    for (const char* dir : { "/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin" }) {
        if (fs::exists(fs::path(dir) / "gh"))
            GTEST_SKIP() << "gh is installed in " << dir;
    }
    EXPECT_EQ(table.call("github_api", { { "endpoint", "user" } }),
              error("gh not found: No such file or directory (os error 2)"));
}

TEST_F(ExternalTools, OllamaListUsesTheHostEnvironmentAndIgnoresTheExitStatus)
{
    EXPECT_EQ(table.call("list_ollama_models", json::object()), error("No such file or directory (os error 2)"));
    // Only on the augmented path: not found, because ollama runs with the host's own PATH.
    fake(home / ".local/bin/ollama", "printf wrong");
    EXPECT_EQ(table.call("list_ollama_models", json::object()), error("No such file or directory (os error 2)"));

    // The exit status 1 and the message on the standard error must both be ignored. The output
    // comes back as a JSON string, not parsed.
    fake(host_bin / "ollama", "printf '[{\"name\":\"llama3\"}]'; echo 'server not running' >&2; exit 1");
    EXPECT_EQ(table.call("list_ollama_models", json::object()), json("[{\"name\":\"llama3\"}]"));
    EXPECT_EQ(calls(), "list\n--json\n--\nPATH=" + host_bin.string() + ":/usr/bin:/bin\n");

    // The byte \300 is not valid in UTF-8, so the output cannot be returned as text.
    fake(host_bin / "ollama", "printf '\\300'");
    auto r = table.call("list_ollama_models", json::object());
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("UTF-8"), std::string::npos);
}
