/*
 * Finds programs installed on the machine and runs them for the host: it opens files in other
 * applications and fetches text from gh and ollama. find_app() decides whether an application is
 * started as an executable or through its desktop entry, and open_file_external() follows that
 * decision or falls back to xdg-open. Openers are let go once started, so only a failure to start
 * them is reported; the calls that return output wait for it under a time limit and pass on only
 * valid UTF-8. register_tool_commands() publishes all of this in the command table.
 */
#include "tools/external_tools.h"

#include "common/child_process.h"
#include "common/dir_stream.h"
#include "common/environment.h"
#include "common/text.h"
#include "common/utf8.h"
#include "tools/remote_image.h"
#include "tools/search_path.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

namespace bw::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view lumivard = "Lumivard";

// The folders whose "applications" subfolders hold desktop entries, most personal first.
std::vector<fs::path> application_dirs()
{
    // With neither variable set the result is .local/share/applications under tools_home(), then
    // /usr/local/share/applications and /usr/share/applications. find_desktop_entry() stops at the
    // first folder with a match, so this order decides which entry wins.
    std::vector<fs::path> dirs;
    if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home && data_home[0] == '/')
        dirs.emplace_back(data_home);
    else
        dirs.push_back(fs::path(tools_home()) / ".local/share");
    const char* data_dirs = std::getenv("XDG_DATA_DIRS");
    // An empty XDG_DATA_DIRS counts as unset.
    std::string_view list = data_dirs && data_dirs[0] ? data_dirs : "/usr/local/share:/usr/share";
    for (std::string_view dir : split_list(list)) {
        // Relative entries are skipped, as they would depend on the host's current directory.
        if (!dir.empty() && dir.front() == '/')
            dirs.emplace_back(dir);
    }
    for (auto& dir : dirs)
        dir /= "applications";
    return dirs;
}

// Matches the file name without regard to case, either whole or as the last part of a dotted id:
// "Lumivard" finds lumivard.desktop and org.example.Lumivard.desktop, but not mylumivard.desktop,
// because the dot is required.
std::optional<fs::path> find_desktop_entry(std::string_view app_name)
{
    std::string wanted = lower_ascii(app_name);
    for (const fs::path& dir : application_dirs()) {
        DirStream stream = open_dir(dir);
        // A folder that cannot be opened, for instance because it does not exist, is passed over
        // and the search goes on.
        if (!stream)
            continue;
        std::optional<fs::path> found;
        while (dirent* d = ::readdir(stream.get())) {
            std::string id = lower_ascii(d->d_name);
            if (!id.ends_with(".desktop"))
                continue;
            id.resize(id.size() - std::string_view(".desktop").size());
            if (id != wanted && !id.ends_with("." + wanted))
                continue;
            struct stat st { };
            // Links are followed, so a link to a regular file counts, while a dangling link or a
            // directory does not.
            if (::fstatat(::dirfd(stream.get()), d->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) {
                // The path takes the name as it is on disk; the lowercased id serves only for
                // comparing.
                found = dir / d->d_name;
                break;
            }
        }
        if (found)
            return found;
    }
    return std::nullopt;
}

// The length of the valid prefix is also the index of the first bad byte: for "ab" followed by
// 0xFF the message says index 2.
std::string utf8_error(std::string_view what, std::string_view bytes)
{
    std::size_t valid =
        utf8::valid_prefix_length(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    return std::string(what) + " is not valid UTF-8 (invalid byte sequence at index " + std::to_string(valid) + ")";
}

// Runs a program that belongs to the opened file rather than to the host: in a session of its own,
// not connected to the host's input, handed to a reaper instead of being waited for.
std::expected<void, std::string> start_opener(std::string program, std::vector<std::string> arguments)
{
    auto child = ChildProcess::spawn({ .program = std::move(program),
                                       .arguments = std::move(arguments),
                                       .stdin_stream = ChildStream::Null,
                                       .stdout_stream = ChildStream::Inherit,
                                       .stderr_stream = ChildStream::Inherit,
                                       .new_session = true });
    if (!child)
        return std::unexpected(child.error());
    // From here on the child's exit status is out of reach, so success means only that the program
    // was started.
    std::move(*child).detach_and_reap();
    return {};
}

}

std::optional<AppLocation> find_app(std::string_view app_name)
{
    if (!is_plain_name(app_name))
        return std::nullopt;
    std::string search_path = augmented_search_path();
    // The name is tried as given and then in lower case, so "Lumivard" also finds an executable
    // called lumivard. An executable takes precedence over a desktop entry.
    for (const std::string& name : { std::string(app_name), lower_ascii(app_name) }) {
        if (auto program = find_program(name, search_path))
            return AppLocation { AppLocation::Kind::Executable, *program };
    }
    if (auto entry = find_desktop_entry(app_name))
        return AppLocation { AppLocation::Kind::DesktopEntry, *entry };
    return std::nullopt;
}

bool check_app_installed(std::string_view app_name)
{
    return find_app(app_name).has_value();
}

bool check_tool_installed(std::string_view tool)
{
    // The child gets the augmented path, so `which` searches the same folders as find_app().
    auto child = ChildProcess::spawn({ .program = "which",
                                       .arguments = { std::string(tool) },
                                       .environment = { { "PATH", augmented_search_path() } } });
    if (!child)
        return false;
    auto status = child->wait();
    // A wait that fails counts as not installed, just like a non-zero exit.
    return status && status->success();
}

// A path with a NUL is refused because program arguments are C strings and would end there.
std::expected<void, std::string> open_file_external(std::string_view path, bool use_lumivard)
{
    // Only absolute paths are accepted: an argument starting with "-" would be read as an option.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos)
        return std::unexpected("Invalid path " + quoted(path) + ": it must be an absolute file path");
    // Without Lumivard the file goes to xdg-open. If Lumivard is found but does not start, that
    // error is returned and xdg-open is not tried.
    if (use_lumivard) {
        if (auto app = find_app(lumivard)) {
            if (app->kind == AppLocation::Kind::Executable)
                return start_opener(app->path.string(), { std::string(path) });
            // A desktop entry is not executable itself; gio reads it and launches the application
            // with the file.
            return start_opener("gio", { "launch", app->path.string(), std::string(path) });
        }
    }
    return start_opener("xdg-open", { std::string(path) });
}

std::expected<std::string, std::string> github_api(std::string_view endpoint, std::chrono::milliseconds time_limit)
{
    // The endpoint is one argument of gh; starting with "-" it would become one of gh's options.
    if (endpoint.starts_with('-'))
        return std::unexpected("Invalid endpoint " + quoted(endpoint) + ": it must not start with \"-\"");
    // A new session has no controlling terminal, so gh cannot prompt there. With --cache 5m, gh
    // answers a repeated request from its own cache for five minutes.
    auto child = ChildProcess::spawn({ .program = "gh",
                                       .arguments = { "api", std::string(endpoint), "--cache", "5m" },
                                       .environment = { { "PATH", augmented_search_path() } },
                                       .stdout_stream = ChildStream::Pipe,
                                       .stderr_stream = ChildStream::Pipe,
                                       .new_session = true });
    if (!child)
        return std::unexpected("gh not found: " + child.error());
    auto out = child->wait_with_output(time_limit);
    if (!out)
        return std::unexpected("gh: " + out.error());
    // What gh wrote to stderr becomes the error message, unless it is not valid UTF-8; then a
    // fixed text takes its place.
    if (!out->status.success()) {
        if (!utf8::is_valid(out->stderr_bytes))
            return std::unexpected(std::string("gh api failed"));
        return std::unexpected(std::move(out->stderr_bytes));
    }
    if (!utf8::is_valid(out->stdout_bytes))
        return std::unexpected(utf8_error("the output of gh", out->stdout_bytes));
    // The bytes belong to a member of `out`, so without the move they would be copied.
    return std::move(out->stdout_bytes);
}

// Passes on the JSON as ollama printed it; it is checked for valid UTF-8 but not parsed.
std::expected<std::string, std::string> list_ollama_models()
{
    // A server that does not answer must not hold a worker for good.
    auto out = run_and_capture({ .program = "ollama", .arguments = { "list", "--json" } }, std::chrono::seconds(10));
    if (!out)
        return std::unexpected(out.error());
    if (!utf8::is_valid(out->stdout_bytes))
        return std::unexpected(utf8_error("the output of ollama", out->stdout_bytes));
    return std::move(out->stdout_bytes);
}

void register_tool_commands(CommandTable& table)
{
    // The names in braces are the JSON keys of the arguments, in the order of the handler's
    // parameters.
    table.add<PathArgument, bool>(
        "open_file_external", Runs::Sync, { "path", "useLumivard" },
        [](PathArgument path, bool use_lumivard) { return open_file_external(path.value, use_lumivard); });
    // The check cannot fail, but the handler spells out std::expected so that it returns the same
    // kind of result as the others.
    table.add<std::string>(
        "check_app_installed", Runs::Sync, { "appName" },
        [](std::string app_name) -> std::expected<bool, std::string> { return check_app_installed(app_name); });
    table.add<std::string>(
        "check_tool_installed", Runs::Sync, { "tool" },
        [](std::string tool) -> std::expected<bool, std::string> { return check_tool_installed(tool); });
    // gh waits for the network; as an async command it does not hold up the other commands.
    // No view calls it; kept on purpose as part of the command interface.
    table.add<std::string>("github_api", Runs::Async, { "endpoint" },
                           [](std::string endpoint) { return github_api(endpoint); });
    // No view calls it; kept on purpose: part of the command interface, and the end-to-end tests' worker-pool probe.
    table.add<>("list_ollama_models", Runs::Async, {}, [] { return list_ollama_models(); });
    register_remote_image_command(table);
}

}
