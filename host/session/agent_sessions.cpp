/*
 * Works out which conversation file belongs to an agent, given the folder and the time it was
 * started in. find_claude_conversation looks through each folder name that claude_folder_names
 * offers and tests the entries from cheap to costly: file name, then file status and time, and the
 * content last. It keeps no state between calls, so the caller passes in the ids already in use.
 */
#include "session/agent_sessions.h"

#include "common/unique_fd.h"
#include "common/user_home.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw::session {

namespace {

namespace fs = std::filesystem;

// How much of a conversation file is read to find the folder it was started in.
constexpr std::size_t head_size = 64 * 1024;

// Checks the form 8-4-4-4-12 only, with hex digits in either case; version and variant digits are
// not looked at.
bool is_uuid(std::string_view id)
{
    if (id.size() != 36)
        return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i])))
            return false;
    }
    return true;
}

// The first bytes of a regular file; nothing for anything else (a FIFO would block the read).
std::string file_head(const fs::path& path)
{
    // O_NONBLOCK keeps the open itself from waiting on a FIFO without a writer, and fstat then
    // judges the very file that was opened.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info { };
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    std::string head(head_size, '\0');
    std::size_t filled = 0;
    while (filled < head.size()) {
        // A read may return less than was asked for, so it repeats until the buffer is full, the
        // file ends or a read fails; what arrived before that is kept.
        ssize_t count = ::read(fd.get(), head.data() + filled, head.size() - filled);
        if (count <= 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    head.resize(filled);
    return head;
}

std::chrono::system_clock::time_point modified(const struct stat& info)
{
    return std::chrono::system_clock::time_point(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                 std::chrono::nanoseconds(info.st_mtim.tv_nsec));
}

}

fs::path claude_projects_folder()
{
    // An empty or relative value is passed over, as its first character is not a slash.
    if (const char* config = std::getenv("CLAUDE_CONFIG_DIR"); config && config[0] == '/')
        return fs::path(config) / "projects";
    return fs::path(user_home()) / ".claude" / "projects";
}

std::vector<std::string> claude_folder_names(std::string_view folder)
{
    // For /home/a_b.c the first name becomes -home-a-b-c and the second -home-a_b-c.
    std::string every(folder);
    std::string some(folder);
    for (char& c : every)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '-';
    for (char& c : some)
        if (c == '/' || c == '.')
            c = '-';
    if (some == every)
        return { every };
    return { every, some };
}

std::optional<std::string> find_claude_conversation(const fs::path& projects, const std::string& folder,
                                                    std::chrono::system_clock::time_point started,
                                                    const std::set<std::string, std::less<>>& taken)
{
    // The file's clock and the process's start (counted in clock ticks from boot) may differ a little.
    started -= std::chrono::seconds(1);
    // The JSON dump adds the quotes and escapes, so /srv/app is searched for as "cwd":"/srv/app"
    // and the closing quote keeps /srv/app2 from matching. Invalid UTF-8 is replaced, since dump
    // would otherwise throw.
    std::string named =
        "\"cwd\":" + nlohmann::json(folder).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::optional<std::string> best;
    std::chrono::system_clock::time_point best_time;
    for (const std::string& name : claude_folder_names(folder)) {
        std::error_code error;
        fs::directory_iterator entries(projects / name, error);
        if (error)
            continue;
        for (const auto& entry : entries) {
            const fs::path& path = entry.path();
            std::string id = path.stem().string();
            if (path.extension() != ".jsonl" || !is_uuid(id) || taken.contains(id))
                continue;
            struct stat info { };
            // lstat does not follow links, so a symbolic link is refused even when it leads to a
            // regular file.
            if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || modified(info) < started)
                continue;
            // Comes before the content check to save reading files that cannot win. The best so
            // far carries over to the second folder name, and on equal times the first one found
            // stays.
            if (best && modified(info) <= best_time)
                continue;
            if (file_head(path).find(named) == std::string::npos)
                continue;
            best = id;
            best_time = modified(info);
        }
    }
    return best;
}

}
