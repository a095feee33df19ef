/*
 * Finds the session file, loads it and formats the UTC times used along the way. Loading has three
 * outcomes: no file gives an empty session without a notice, a good file gives its session, and a
 * file that cannot be read or parsed gives an empty session with a notice. In the last case the
 * file is first renamed, so that a later save to the same path does not overwrite it.
 */
#include "session/session_file.h"

#include "common/atomic_file.h"
#include "common/user_home.h"

#include <cstdio>
#include <ctime>
#include <system_error>

namespace bw::session {

namespace {

// Fractions of a second are lost in time_to_t's whole seconds.
std::string utc(std::chrono::system_clock::time_point time, const char* format)
{
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts {};
    ::gmtime_r(&seconds, &parts);
    // The longer of the two formats yields 20 characters plus the terminating zero, so 32 is
    // enough; strftime returns 0 when the text does not fit.
    char buffer[32];
    std::size_t length = std::strftime(buffer, sizeof buffer, format, &parts);
    return std::string(buffer, length);
}

// Moves the file aside under a name no other file has; nullopt when it cannot be moved.
std::optional<std::filesystem::path> keep_aside(const std::filesystem::path& path, std::string_view why,
                                                std::chrono::system_clock::time_point now)
{
    // For session.json this gives a name like session.json.unreadable-20300131T120000Z; if that is
    // taken, -2 is appended, then -3, up to -99.
    std::string base = path.filename().string() + "." + std::string(why) + "-" + compact_utc(now);
    for (int attempt = 1; attempt < 100; ++attempt) {
        std::filesystem::path aside = path.parent_path() / (attempt == 1 ? base : base + "-" + std::to_string(attempt));
        std::error_code error;
        // rename would replace an existing file, so only a name known to be free is used. A
        // dangling link counts as taken, and so does a name whose status cannot be read.
        if (std::filesystem::symlink_status(aside, error).type() != std::filesystem::file_type::not_found)
            continue;
        std::filesystem::rename(path, aside, error);
        if (error) {
            std::fprintf(stderr, "[session] cannot move %s aside: %s\n", path.c_str(), error.message().c_str());
            return std::nullopt;
        }
        return aside;
    }
    return std::nullopt;
}

}

std::string compact_utc(std::chrono::system_clock::time_point time)
{
    return utc(time, "%Y%m%dT%H%M%SZ");
}

std::string iso_utc(std::chrono::system_clock::time_point time)
{
    return utc(time, "%Y-%m-%dT%H:%M:%SZ");
}

std::expected<std::filesystem::path, std::string> session_file_path()
{
    auto state = user_state_home();
    if (!state)
        return std::unexpected(state.error());
    return *state / "brindlewick" / "session.json";
}

LoadedSession load_session_file(const std::filesystem::path& path, std::chrono::system_clock::time_point now)
{
    std::error_code error;
    // The link itself is examined, so a dangling link is not mistaken for a first start; reading
    // it fails and is reported.
    if (std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found)
        return {};
    auto text = read_whole_file(path);
    std::expected<Session, LoadFailure> parsed =
        text ? parse_session(*text) : std::unexpected(LoadFailure { LoadProblem::Unreadable, text.error() });
    if (parsed)
        return { .session = std::move(*parsed), .notice = std::nullopt };
    const char* why = parsed.error().problem == LoadProblem::Newer ? "newer" : "unreadable";
    // The file is moved while the notice is built, so the message below can say where it went. An
    // empty kept_as means that it was not moved.
    LoadNotice notice { .problem = parsed.error().problem,
                        .detail = parsed.error().detail,
                        .kept_as = keep_aside(path, why, now) };
    std::fprintf(stderr, "[session] the last session was not restored: %s; the file %s\n", notice.detail.c_str(),
                 notice.kept_as ? ("was kept as " + notice.kept_as->string()).c_str() : "could not be moved aside");
    return { .session = {}, .notice = std::move(notice) };
}

}
