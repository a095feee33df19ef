#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

// An environment as exec takes it: "NAME=value" entries.
using Environment = std::vector<std::string>;

// A copy of this process's environment.
Environment current_environment();

// The name part of a "NAME=value" entry (the whole entry when it has no "=").
std::string_view variable_name(std::string_view entry);

std::optional<std::string_view> lookup(const Environment& environment, std::string_view name);

// Sets `name` to `value`, or removes it when there is no value; every earlier entry of that name goes.
void set_variable(Environment& environment, std::string_view name, std::optional<std::string_view> value);

// The entries of a colon-separated list such as PATH or XDG_DATA_DIRS, empty ones included (on PATH
// an empty entry means the current folder; callers that do not want that skip them).
std::vector<std::string_view> split_list(std::string_view list);

// The search path exec uses when PATH is not set at all.
std::string default_search_path();

}
