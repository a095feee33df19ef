/*
 * Reads and edits environments held as lists of "NAME=value" strings, and splits the
 * colon-separated lists found in them. Lookups and splits answer views into the caller's strings,
 * so a result must not outlive the text it came from. The process's own environ is only read, and
 * edits go to the copy.
 */
#include "common/environment.h"

#include <algorithm>
#include <unistd.h>

extern char** environ;

namespace bw {

Environment current_environment()
{
    Environment environment;
    for (char** entry = environ; entry && *entry; ++entry)
        environment.emplace_back(*entry);
    return environment;
}

std::string_view variable_name(std::string_view entry)
{
    return entry.substr(0, entry.find('='));
}

std::optional<std::string_view> lookup(const Environment& environment, std::string_view name)
{
    for (const std::string& entry : environment) {
        // The "=" must follow the name directly: "PATH" does not match "PATHEXT=x", which has an
        // "E" at index 4.
        if (entry.size() > name.size() && entry[name.size()] == '=' && entry.starts_with(name))
            return std::string_view(entry).substr(name.size() + 1);
    }
    return std::nullopt;
}

void set_variable(Environment& environment, std::string_view name, std::optional<std::string_view> value)
{
    // The erase comes before `value` is read, so `value` must not view an entry of the same name
    // in `environment`.
    std::erase_if(environment, [&](const std::string& entry) { return variable_name(entry) == name; });
    if (value)
        environment.push_back(std::string(name) + "=" + std::string(*value));
}

std::vector<std::string_view> split_list(std::string_view list)
{
    std::vector<std::string_view> entries;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = list.find(':', start);
        // "a::b" gives "a", "" and "b"; an empty list gives one empty entry.
        entries.push_back(list.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return entries;
        start = end + 1;
    }
}

std::string default_search_path()
{
    std::size_t length = ::confstr(_CS_PATH, nullptr, 0);
    if (length == 0)
        return "/bin:/usr/bin";
    std::string path(length, '\0');
    ::confstr(_CS_PATH, path.data(), length);
    path.resize(length - 1);
    return path;
}

}
