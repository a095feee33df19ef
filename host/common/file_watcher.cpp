#include "common/file_watcher.h"

#include "common/atomic_file.h"
#include "common/os_error.h"
#include "common/unique_fd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bw {

namespace {

// What the watcher last knew of a file's content.
struct Content {
    enum class Kind { Unknown, Missing, Text } kind = Kind::Unknown;
    std::string text;
    bool operator==(const Content&) const = default;
};

struct Watched {
    std::filesystem::path file;
    int wd = -1; // of the folder; -1 after the folder went away
    std::set<std::string> tags;
    Content recorded;
    std::optional<Content> before_write; // set while the host writes the file
};

// The folder changes that can replace a file's content. Creation alone is left out: a file is
// complete only once its writer closes it (or renames it into place).
constexpr std::uint32_t folder_events =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

class InotifyWatcher final : public FileWatcher {
public:
    InotifyWatcher(UniqueFd inotify_fd, UniqueFd wake_fd, Listener listener)
        : m_inotify(std::move(inotify_fd))
        , m_wake(std::move(wake_fd))
        , m_listener(std::move(listener))
        , m_thread([this] { run(); })
    {
    }

    ~InotifyWatcher() override
    {
        std::uint64_t one = 1;
        while (::write(m_wake.get(), &one, sizeof one) < 0 && errno == EINTR) { }
        m_thread.join();
    }

    std::expected<void, std::string> watch(const std::filesystem::path& file, const std::string& tag) override
    {
        std::lock_guard guard(m_lock);
        Watched& entry = m_files[file.string()];
        if (entry.wd < 0) {
            int wd = ::inotify_add_watch(m_inotify.get(), file.parent_path().c_str(), folder_events);
            if (wd < 0) {
                std::string error = last_os_error();
                if (entry.tags.empty())
                    m_files.erase(file.string());
                return std::unexpected(error);
            }
            entry.file = file;
            entry.wd = wd;
        }
        entry.tags.insert(tag);
        return {};
    }

    void record_content(const std::filesystem::path& file, std::optional<std::string> content) override
    {
        std::lock_guard guard(m_lock);
        Watched& entry = m_files[file.string()];
        entry.file = file;
        entry.recorded =
            content ? Content { Content::Kind::Text, std::move(*content) } : Content { Content::Kind::Missing, {} };
    }

    void begin_write(const std::filesystem::path& file, std::string content) override
    {
        std::lock_guard guard(m_lock);
        Watched& entry = m_files[file.string()];
        entry.file = file;
        entry.before_write = std::exchange(entry.recorded, Content { Content::Kind::Text, std::move(content) });
    }

    void end_write(const std::filesystem::path& file, bool written) override
    {
        std::lock_guard guard(m_lock);
        auto found = m_files.find(file.string());
        if (found == m_files.end() || !found->second.before_write)
            return;
        if (!written)
            found->second.recorded = *found->second.before_write;
        found->second.before_write.reset();
    }

private:
    void run()
    {
        std::array<pollfd, 2> fds { { { m_inotify.get(), POLLIN, 0 }, { m_wake.get(), POLLIN, 0 } } };
        alignas(inotify_event) std::array<char, 16384> buffer {};
        for (;;) {
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents)
                return;
            ssize_t n = ::read(m_inotify.get(), buffer.data(), buffer.size());
            if (n <= 0)
                continue;
            std::vector<std::string> touched; // in the order of the events
            bool overflow = false;
            for (ssize_t offset = 0; offset < n;) {
                auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW)
                    overflow = true;
                else
                    note_event(*event, touched);
            }
            if (overflow)
                touched = all_files();
            for (const std::string& key : touched)
                check(key);
        }
    }

    void note_event(const inotify_event& event, std::vector<std::string>& touched)
    {
        std::lock_guard guard(m_lock);
        if (event.mask & IN_IGNORED) {
            // The folder itself went away; the next watch() call watches it again.
            for (auto& [key, entry] : m_files)
                if (entry.wd == event.wd)
                    entry.wd = -1;
            return;
        }
        if (event.len == 0)
            return;
        std::string_view name(event.name);
        for (const auto& [key, entry] : m_files)
            if (entry.wd == event.wd && entry.file.filename() == name &&
                std::ranges::find(touched, key) == touched.end())
                touched.push_back(key);
    }

    std::vector<std::string> all_files()
    {
        std::lock_guard guard(m_lock);
        std::vector<std::string> keys;
        for (const auto& [key, entry] : m_files)
            if (entry.wd >= 0)
                keys.push_back(key);
        return keys;
    }

    // Reads the file as it is now and reports its tags when that differs from what was recorded.
    void check(const std::string& key)
    {
        Content now;
        auto text = read_whole_file(key);
        struct stat st { };
        if (text)
            now = { Content::Kind::Text, std::move(*text) };
        else if (::stat(key.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
            now = { Content::Kind::Missing, {} };

        std::vector<std::string> tags;
        {
            std::lock_guard guard(m_lock);
            auto found = m_files.find(key);
            if (found == m_files.end())
                return;
            Watched& entry = found->second;
            // While the host writes, an event from before its write may show the old content.
            if (entry.before_write && (now == *entry.before_write || now == entry.recorded))
                return;
            // A file that disappeared has nothing to merge; a file that cannot be read is reported so
            // that its readers learn of it, and whatever comes next is reported again.
            bool changed =
                now.kind == Content::Kind::Unknown || (now.kind == Content::Kind::Text && now != entry.recorded);
            entry.recorded = now;
            if (changed)
                tags.assign(entry.tags.begin(), entry.tags.end());
        }
        for (const std::string& tag : tags)
            m_listener(tag);
    }

    UniqueFd m_inotify;
    UniqueFd m_wake;
    Listener m_listener;
    std::mutex m_lock;
    std::map<std::string, Watched> m_files;
    std::thread m_thread; // last: starts once everything above exists
};

}

std::expected<std::unique_ptr<FileWatcher>, std::string> create_file_watcher(FileWatcher::Listener listener)
{
    UniqueFd inotify_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify_fd)
        return std::unexpected(last_os_error());
    UniqueFd wake_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake_fd)
        return std::unexpected(last_os_error());
    return std::make_unique<InotifyWatcher>(std::move(inotify_fd), std::move(wake_fd), std::move(listener));
}

}
