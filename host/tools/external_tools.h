#pragma once

#include "core/command_table.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bw::tools {

// Where an application named `app_name` is installed on Linux, searched in this order:
//  1. an executable file named exactly `app_name`, or `app_name` in lower case, on the augmented
//     search path (e.g. ~/.local/bin/lumivard for "Lumivard");
//  2. a desktop entry in the "applications" folder of $XDG_DATA_HOME (default ~/.local/share) or
//     of a folder of $XDG_DATA_DIRS (default /usr/local/share:/usr/share) whose id, compared
//     without regard to ASCII case, is `app_name` or ends in "." + `app_name`
//     (lumivard.desktop, com.moltar.Lumivard.desktop).
// A name that is not one plain file name (empty, ".", "..", with "/" or NUL) is never installed.
struct AppLocation {
    enum class Kind { Executable, DesktopEntry };
    Kind kind;
    std::filesystem::path path;
};
std::optional<AppLocation> find_app(std::string_view app_name);

bool check_app_installed(std::string_view app_name);

// `which tool` on the augmented search path; true when it exits with status 0.
bool check_tool_installed(std::string_view tool);

// Opens a file with its default application (xdg-open), or with Lumivard when asked for and
// installed. The opener is not waited for, but it is reaped when it ends.
std::expected<void, std::string> open_file_external(std::string_view path, bool use_lumivard);

// How long `gh` may take: it waits for the network, which may never answer.
inline constexpr std::chrono::milliseconds gh_time_limit = std::chrono::seconds(30);

// `gh api <endpoint> --cache 5m` on the augmented search path: its standard output, or its
// standard error as the error. gh runs in a session of its own (it cannot ask on the host's
// terminal), and is stopped with everything it started when it has not ended within `time_limit`.
std::expected<std::string, std::string> github_api(std::string_view endpoint,
                                                   std::chrono::milliseconds time_limit = gh_time_limit);

// `ollama list --json` with the host's environment: its standard output whatever its exit status.
std::expected<std::string, std::string> list_ollama_models();

// open_file_external, check_app_installed, check_tool_installed, github_api, list_ollama_models,
// fetch_remote_image.
void register_tool_commands(CommandTable& table);

}
