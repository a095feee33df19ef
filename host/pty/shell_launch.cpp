/*
 * Picks the program a new terminal runs and builds the environment it starts with. The result of
 * `choose_shell` feeds `shell_environment`, where its name becomes SHELL, while its path is what
 * gets executed. The choice reads this process's own SHELL and PATH; the environment is built from
 * the entries passed in, with a probe answering which locales are installed, so a caller can
 * substitute both. No state is kept between calls.
 */
#include "pty/shell_launch.h"

#include "common/child_process.h"
#include "common/environment.h"
#include "common/user_home.h"
#include "common/utf8.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace bw::pty {

namespace {

constexpr std::string_view fallback_shell = "/bin/sh";

// The variables that select a locale, LC_ALL first because it overrides every other.
constexpr std::array<std::string_view, 14> locale_variables = {
    "LC_ALL",      "LC_CTYPE", "LANG",    "LC_NUMERIC", "LC_TIME",      "LC_COLLATE",     "LC_MONETARY",
    "LC_MESSAGES", "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION",
};

// The regular-file test is needed because a directory with search permission also passes X_OK.
// `stat` follows symbolic links, so a link to a shell counts.
bool is_executable_file(const std::string& path)
{
    struct stat status { };
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Where a shell named by the user is found, or nothing when it cannot be run.
std::optional<std::string> locate(const std::string& shell)
{
    if (shell.empty() || !utf8::is_valid(shell))
        return std::nullopt;
    // A slash makes the value a path, which is taken as it stands or refused, with no PATH search.
    if (shell.find('/') != std::string::npos)
        return is_executable_file(shell) ? std::optional(shell) : std::nullopt;
    const char* path = std::getenv("PATH");
    auto found = find_program(shell, path ? std::string(path) : default_search_path());
    if (!found)
        return std::nullopt;
    return found->string();
}

}

ShellProgram choose_shell()
{
    const char* variable = std::getenv("SHELL");
    if (variable) {
        if (auto path = locate(variable))
            return { *path, variable };
    }
    // The account's entry must be a path: a bare name is not searched for and falls through to
    // /bin/sh.
    std::string account = shell_from_user_database();
    if (!account.empty() && account.find('/') != std::string::npos && is_executable_file(account))
        return { account, account };
    return { std::string(fallback_shell), std::string(fallback_shell) };
}

LocaleKind installed_locale_kind(const std::string& name)
{
    // Builds a separate locale object, so the process's own locale stays untouched. With every
    // category requested, a locale that cannot be loaded yields null.
    locale_t locale = ::newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
    if (!locale)
        return LocaleKind::Missing;
    // Compared before the locale is freed, because the returned text may belong to it.
    bool utf8 = std::string_view(::nl_langinfo_l(CODESET, locale)) == "UTF-8";
    ::freelocale(locale);
    return utf8 ? LocaleKind::Utf8 : LocaleKind::Other;
}

std::vector<std::string> shell_environment(std::span<const std::string> inherited, const ShellProgram& shell,
                                           const LocaleProbe& probe)
{
    std::vector<std::string> environment;
    // The locale variables that name an installed locale, by name.
    std::vector<std::pair<std::string_view, LocaleKind>> locales;
    for (const std::string& entry : inherited) {
        std::string_view name = variable_name(entry);
        if (name == "TERM" || name == "SHELL" || name == "CLAUDECODE")
            continue;
        if (std::ranges::find(locale_variables, name) != locale_variables.end()) {
            // The value starts after the equals sign: in "LANG=C" the name has 4 characters, so it
            // begins at index 5. An empty value selects nothing and counts as missing, without
            // asking the probe.
            std::string value = entry.substr(name.size() + 1);
            LocaleKind kind = value.empty() ? LocaleKind::Missing : probe(value);
            if (kind != LocaleKind::Missing)
                locales.emplace_back(name, kind);
            continue;
        }
        environment.push_back(entry);
    }

    auto kind_of = [&](std::string_view name) -> std::optional<LocaleKind> {
        auto found = std::ranges::find(locales, name, &std::pair<std::string_view, LocaleKind>::first);
        return found == locales.end() ? std::nullopt : std::optional(found->second);
    };
    // The character set comes from LC_ALL, else LC_CTYPE, else LANG.
    auto character_set = [&]() -> std::optional<LocaleKind> {
        for (std::string_view name : { "LC_ALL", "LC_CTYPE", "LANG" }) {
            if (auto kind = kind_of(name))
                return kind;
        }
        return std::nullopt;
    };
    std::optional<std::string> lang_override;
    // An empty optional also differs from Utf8, so having no usable locale variable leads here
    // too. With LC_ALL=POSIX and an installed UTF-8 LANG, LC_ALL is dropped, LANG survives and no
    // override is needed.
    if (character_set() != LocaleKind::Utf8) {
        std::erase_if(locales, [](const auto& each) { return each.first == "LC_ALL" || each.first == "LC_CTYPE"; });
        if (kind_of("LANG") != LocaleKind::Utf8) {
            // The old LANG must go before an override is chosen, or the shell would receive two.
            // If neither candidate is installed, it gets none.
            std::erase_if(locales, [](const auto& each) { return each.first == "LANG"; });
            for (const char* candidate : { "en_US.UTF-8", "C.UTF-8" }) {
                if (probe(candidate) == LocaleKind::Utf8) {
                    lang_override = candidate;
                    break;
                }
            }
        }
    }
    for (const std::string& entry : inherited) {
        std::string_view name = variable_name(entry);
        if (kind_of(name) && std::ranges::find(locale_variables, name) != locale_variables.end())
            environment.push_back(entry);
    }
    if (lang_override)
        environment.push_back("LANG=" + *lang_override);
    environment.push_back("TERM=xterm-256color");
    environment.push_back("SHELL=" + shell.name);
    return environment;
}

}
