#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace bw::pty {

// The program a terminal runs.
struct ShellProgram {
    std::string path; // the file that is executed
    std::string name; // argument zero and $SHELL: the shell as the user named it
};

// $SHELL when it names an executable file (a bare name is looked up along the PATH), else the login
// shell of the user database when that is executable, else /bin/sh. A value that is not valid UTF-8
// counts as unset.
ShellProgram choose_shell();

// Whether a locale is installed, and whether its character set is UTF-8.
enum class LocaleKind { Missing, Utf8, Other };
using LocaleProbe = std::function<LocaleKind(const std::string& name)>;

// Asks the C library (newlocale), so it sees exactly the locales a shell could set.
LocaleKind installed_locale_kind(const std::string& name);

// The environment a shell starts with, from the host's NAME=VALUE entries: TERM=xterm-256color,
// SHELL naming the shell that runs, no CLAUDECODE, and locale variables a shell can actually set.
// The emulator speaks UTF-8, so the character set must be UTF-8 too: locale variables naming a
// locale that is not installed are dropped, and when what remains does not give a UTF-8 character
// set, LC_ALL and LC_CTYPE are dropped and LANG becomes en_US.UTF-8 when installed, else C.UTF-8.
std::vector<std::string> shell_environment(std::span<const std::string> inherited, const ShellProgram& shell,
                                           const LocaleProbe& probe = installed_locale_kind);

}
