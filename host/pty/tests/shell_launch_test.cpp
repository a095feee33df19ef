/*
 * Checks which environment and which program a new shell gets. The environment tests hand
 * pty::shell_environment a list of NAME=value entries, a shell and a locale probe, then compare
 * the whole result in sorted order, so a lost or surplus entry fails as surely as a wrong one. The
 * probe is an argument, so made-up machines can be tried whatever locales the real one has. The
 * last two tests do look at the real system, and the shell choice test changes SHELL and PATH of
 * its own process through ScopedEnv, which puts the old values back.
 */
#include "pty/shell_launch.h"

#include "common/user_home.h"
#include "shell_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sys/stat.h>

using namespace bw;
using namespace bw::testing;
using pty::LocaleKind;

namespace {

// A machine with these locales installed.
pty::LocaleProbe machine_with(std::map<std::string, LocaleKind> installed)
{
    // The probe owns the map, so it stays usable after this function returns. Names must match
    // exactly: a spelling that is not in the map counts as missing.
    return [installed = std::move(installed)](const std::string& name) {
        auto found = installed.find(name);
        return found == installed.end() ? LocaleKind::Missing : found->second;
    };
}

// Works on a copy and keeps duplicates, so a variable that appears twice in the result still makes
// a comparison fail.
std::vector<std::string> sorted(std::vector<std::string> entries)
{
    std::ranges::sort(entries);
    return entries;
}

}

TEST(ShellEnvironment, LocaleVariablesAlwaysNameAnInstalledLocaleWithUtf8)
{
    // Holds both de_DE.UTF-8 and de_DE, so a case can name an installed locale that lacks UTF-8,
    // and leaves out en_US.UTF-8, so C.UTF-8 has to be the replacement.
    const auto debian = machine_with({ { "C.UTF-8", LocaleKind::Utf8 },
                                       { "C", LocaleKind::Other },
                                       { "de_DE.UTF-8", LocaleKind::Utf8 },
                                       { "de_DE", LocaleKind::Other } });
    const auto with_us = machine_with({ { "C.UTF-8", LocaleKind::Utf8 }, { "en_US.UTF-8", LocaleKind::Utf8 } });
    const auto bare = machine_with({ { "C", LocaleKind::Other } });
    struct Case {
        const char* name;
        // Refers to one of the probes above, which outlive the table.
        const pty::LocaleProbe& machine;
        std::vector<std::string> inherited;
        std::vector<std::string> locale; // the locale variables the shell gets
    } cases[] = {
        { "the user's installed UTF-8 locale is kept",
          debian,
          { "LANG=de_DE.UTF-8", "LC_TIME=C" },
          { "LANG=de_DE.UTF-8", "LC_TIME=C" } },
        { "a locale that is not installed gives way to C.UTF-8",
          debian,
          { "LANG=en_US.UTF-8", "LC_ALL=en_US.UTF-8" },
          { "LANG=C.UTF-8" } },
        { "en_US.UTF-8 is preferred when installed", with_us, { "LANG=fr_FR.UTF-8" }, { "LANG=en_US.UTF-8" } },
        { "nothing set", debian, {}, { "LANG=C.UTF-8" } },
        { "an empty value counts as unset", debian, { "LANG=", "LC_ALL=" }, { "LANG=C.UTF-8" } },
        { "LC_ALL without UTF-8 goes; the user's UTF-8 LANG stays",
          debian,
          { "LC_ALL=C", "LANG=de_DE.UTF-8" },
          { "LANG=de_DE.UTF-8" } },
        { "LC_CTYPE decides the character set before LANG",
          debian,
          { "LANG=C", "LC_CTYPE=de_DE.UTF-8" },
          { "LANG=C", "LC_CTYPE=de_DE.UTF-8" } },
        { "a non-UTF-8 LC_CTYPE goes and LANG is replaced",
          debian,
          { "LANG=de_DE", "LC_CTYPE=de_DE", "LC_MESSAGES=de_DE.UTF-8" },
          { "LANG=C.UTF-8", "LC_MESSAGES=de_DE.UTF-8" } },
        { "a category naming a missing locale goes",
          debian,
          { "LANG=de_DE.UTF-8", "LC_TIME=xx_XX.UTF-8" },
          { "LANG=de_DE.UTF-8" } },
        { "without any UTF-8 locale nothing is forced", bare, { "LANG=en_US.UTF-8" }, {} },
    };
    const pty::ShellProgram shell { "/bin/bash", "/bin/bash" };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        std::vector<std::string> inherited = each.inherited;
        // PATH goes before the locale variables and LANGUAGE after them, to show that unrelated
        // entries survive wherever they stand. LANGUAGE holds a list, de:en, which the probe would
        // call missing, yet it must be kept.
        inherited.insert(inherited.begin(), "PATH=/usr/bin:/bin");
        inherited.push_back("LANGUAGE=de:en");
        std::vector<std::string> expected = each.locale;
        // TERM and SHELL are not among the inherited entries here, so they have to be added. With
        // nothing set, for example, two entries go in and five come out: these four and
        // LANG=C.UTF-8.
        for (const char* other : { "PATH=/usr/bin:/bin", "LANGUAGE=de:en", "TERM=xterm-256color", "SHELL=/bin/bash" })
            expected.push_back(other);
        EXPECT_EQ(sorted(pty::shell_environment(inherited, shell, each.machine)), sorted(expected));
    }
}

TEST(ShellEnvironment, TermAndShellAreReplacedAndClaudeCodeRemoved)
{
    // TERM and SHELL come in with other values, so adding the new ones without dropping the old
    // would leave surplus entries. Five entries go in and four are expected, because CLAUDECODE
    // has no successor.
    std::vector<std::string> inherited = { "TERM=dumb", "SHELL=/usr/bin/fish", "CLAUDECODE=1", "HOME=/home/ann",
                                           "LANG=C.UTF-8" };
    // Calling every locale UTF-8 keeps the locale rules out of this test, so LANG must pass
    // through unchanged.
    auto environment = pty::shell_environment(inherited, { "/bin/sh", "/bin/sh" },
                                              [](const std::string&) { return LocaleKind::Utf8; });
    EXPECT_EQ(sorted(environment),
              sorted({ "HOME=/home/ann", "LANG=C.UTF-8", "TERM=xterm-256color", "SHELL=/bin/sh" }));
}

TEST(ShellEnvironment, TheLocaleProbeSeesWhatIsInstalled)
{
    // Asks the system itself, so the next check passes only where C.UTF-8 is available.
    EXPECT_EQ(pty::installed_locale_kind("C"), LocaleKind::Other);
    EXPECT_EQ(pty::installed_locale_kind("C.UTF-8"), LocaleKind::Utf8);
    EXPECT_EQ(pty::installed_locale_kind("xx_NOWHERE.UTF-8"), LocaleKind::Missing);
}

TEST(ShellChoice, ShellWhenExecutableElseTheAccountsShellElseBinSh)
{
    TempDir dir("shell-choice");
    std::string runnable = dir.script("my-shell", "exit 0\n");
    // The folder must exist before the script is written, since opening a file for writing does
    // not create its parent.
    std::filesystem::create_directory(dir.path() / "bin");
    std::string on_path = dir.script("bin/path-shell", "exit 0\n");
    // script() makes its file executable, and the chmod below takes that away again, which leaves
    // the missing permission as the one reason to refuse this file.
    std::string not_executable = dir.script("plain", "exit 0\n");
    ::chmod(not_executable.c_str(), 0644);

    // The account's shell differs between machines, so the expected fallback is worked out here:
    // the account's shell if it is an executable regular file, otherwise /bin/sh.
    std::string account = shell_from_user_database();
    struct stat status { };
    bool account_usable = !account.empty() && ::stat(account.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
                          ::access(account.c_str(), X_OK) == 0;
    std::string fallback = account_usable ? account : "/bin/sh";

    // Only the bin folder is put on the PATH, so path-shell can be found by its bare name while
    // my-shell needs its full path.
    ScopedEnv path("PATH", (dir.path() / "bin").string() + ":/usr/bin:/bin");
    struct Case {
        const char* name;
        // nullopt removes SHELL, while an empty string sets it to nothing; both must lead to the
        // fallback.
        std::optional<std::string> variable;
        std::string path;
        std::string shown; // argument zero and the shell's $SHELL
    } cases[] = {
        { "an executable file", runnable, runnable, runnable },
        { "a bare name found along the PATH", "path-shell", on_path, "path-shell" },
        { "unset", std::nullopt, fallback, fallback },
        { "empty", "", fallback, fallback },
        { "a missing program", "/usr/bin/bw-no-such-shell", fallback, fallback },
        { "a bare name not on the PATH", "bw-no-such-shell", fallback, fallback },
        { "a file that is not executable", not_executable, fallback, fallback },
        { "a folder", dir.path().string(), fallback, fallback },
        { "not valid UTF-8", "/opt/\xFF/sh", fallback, fallback },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Lives for one round of the loop, so SHELL is restored before the next case sets it.
        ScopedEnv shell("SHELL", each.variable);
        auto chosen = pty::choose_shell();
        EXPECT_EQ(chosen.path, each.path);
        EXPECT_EQ(chosen.name, each.shown);
    }
}
