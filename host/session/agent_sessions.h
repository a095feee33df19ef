#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace bw::session {

// Where Claude Code keeps its conversations: $CLAUDE_CONFIG_DIR/projects when that is an absolute
// path, else ~/.claude/projects.
std::filesystem::path claude_projects_folder();

// The names Claude Code may give the folder that holds the conversations started in `folder`: the
// path with every character but ASCII letters and digits made a '-', and with only '/' and '.' made
// one (both are in use; the files found are checked against the folder they name anyway).
std::vector<std::string> claude_folder_names(std::string_view folder);

// The conversation of a Claude Code that started at `started` in `folder`: the id of the newest
// "<uuid>.jsonl" among the folder's conversations written since then, whose first lines name that
// folder as their "cwd", and which no other tab has (`taken`). Two agents started in one folder at
// nearly the same time cannot be told apart this way; the page's own id (--session-id) can.
std::optional<std::string> find_claude_conversation(const std::filesystem::path& projects, const std::string& folder,
                                                    std::chrono::system_clock::time_point started,
                                                    const std::set<std::string, std::less<>>& taken);

}
