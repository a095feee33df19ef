#pragma once

#include "session/session_model.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace bw::session {

// $XDG_STATE_HOME/brindlewick/session.json (default ~/.local/state/brindlewick/session.json).
std::expected<std::filesystem::path, std::string> session_file_path();

// Why the last session did not come back, for the page to say so.
struct LoadNotice {
    LoadProblem problem = LoadProblem::Unreadable;
    std::string detail = {};
    std::optional<std::filesystem::path> kept_as = {}; // where the file was moved; nullopt when it could not be
};

struct LoadedSession {
    Session session = {};
    std::optional<LoadNotice> notice = {};
};

// Reads the session file once. No file: an empty session. A file that cannot be read, is not a
// session, or comes from a newer version: an empty session and a notice, and the file is renamed
// beside itself (session.json.unreadable-<UTC time> or session.json.newer-<UTC time>), never deleted,
// so the next save does not overwrite it.
LoadedSession load_session_file(const std::filesystem::path& path, std::chrono::system_clock::time_point now);

// "20261218T105734Z".
std::string compact_utc(std::chrono::system_clock::time_point time);
// "2026-12-18T10:57:34Z".
std::string iso_utc(std::chrono::system_clock::time_point time);

}
