#include "common/atomic_file.h"

#include "common/dir_stream.h"
#include "common/os_error.h"
#include "common/safe_read.h"
#include "common/unique_fd.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw {

namespace fs = std::filesystem;

namespace {

// Links are followed at most this deep, as the system itself does (SYMLOOP_MAX on Linux).
constexpr int max_link_depth = 40;
// A temporary file this old belongs to a save that ended with its process.
constexpr auto leftover_age = std::chrono::hours(1);

// Where a write to `path` must land: a link is followed to the file it names (relative links from
// the link's folder), so that a settings.json kept in a dotfiles repository stays a link.
std::expected<fs::path, int> final_target(fs::path path)
{
    for (int depth = 0; depth < max_link_depth; ++depth) {
        struct stat st { };
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT ? std::expected<fs::path, int>(path) : std::unexpected(errno);
        if (!S_ISLNK(st.st_mode))
            return path;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0)
            return std::unexpected(errno);
        target.resize(static_cast<std::size_t>(n));
        fs::path next(target);
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return std::unexpected(ELOOP);
}

// Fresh from the kernel each time: a generator state would be shared by a process and its forks,
// which would then all try the same names.
std::string random_suffix()
{
    constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        auto now = std::chrono::steady_clock::now().time_since_epoch().count() ^ (::getpid() << 16);
        std::memcpy(bytes, &now, sizeof bytes);
    }
    std::string out(sizeof bytes, 'x');
    for (std::size_t i = 0; i < sizeof bytes; ++i)
        out[i] = letters[bytes[i] % (sizeof letters - 1)];
    return out;
}

// Creates the temporary file beside the target, with the final mode from the start. The name is
// short and fixed in form, so it fits wherever the final name fits and is easy to recognise.
std::expected<std::pair<UniqueFd, fs::path>, int> create_temporary(const fs::path& folder, mode_t mode)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path name = folder / (std::string(atomic_temporary_prefix) + random_suffix());
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0)
            return std::pair { UniqueFd(fd), name };
        if (errno != EEXIST)
            return std::unexpected(errno);
    }
    return std::unexpected(EEXIST);
}

// Temporary files of saves that a crash or a kill interrupted are removed once they are old enough
// that no running save can still own them.
void remove_leftovers(const fs::path& folder)
{
    DirStream stream = open_dir(folder);
    if (!stream)
        return;
    auto now = std::chrono::system_clock::now();
    int fd = ::dirfd(stream.get());
    while (dirent* d = ::readdir(stream.get())) {
        if (!is_atomic_temporary(d->d_name))
            continue;
        struct stat st { };
        if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        auto modified = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
        if (now - modified > leftover_age)
            ::unlinkat(fd, d->d_name, 0);
    }
}

std::expected<void, int> write_all(int fd, std::string_view content)
{
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(errno);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<void, int> replace(const fs::path& target, std::string_view content, std::optional<mode_t> mode,
                                 const BeforeReplace& before_replace, std::string& refusal)
{
    fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    struct stat existing { };
    bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        // A file its owner made read-only is not replaced behind their back, though the folder would
        // allow the rename. Checked on the mode too, since access() says yes to everything for root.
        if (::access(target.c_str(), W_OK) != 0)
            return std::unexpected(errno);
        if (S_ISREG(existing.st_mode) && (existing.st_mode & 0222) == 0)
            return std::unexpected(EACCES);
    }
    // The new file keeps the mode of the one it replaces; a new file gets `mode`, or 0666 less the
    // umask, which the system applies at creation.
    std::optional<mode_t> exact = exists ? std::optional<mode_t>(existing.st_mode & 07777) : mode;
    auto temporary = create_temporary(folder, exact.value_or(0666));
    if (!temporary)
        return std::unexpected(temporary.error());
    auto& [fd, name] = *temporary;
    auto fail = [&](int error) -> std::expected<void, int> {
        ::unlink(name.c_str());
        return std::unexpected(error);
    };
    if (exact && ::fchmod(fd.get(), *exact) != 0)
        return fail(errno);
    if (auto written = write_all(fd.get(), content); !written)
        return fail(written.error());
    if (::fsync(fd.get()) != 0)
        return fail(errno);
    // Closed here rather than by the owner, so that an error of close() is seen.
    if (::close(fd.release()) != 0)
        return fail(errno);
    if (before_replace) {
        if (auto allowed = before_replace(); !allowed) {
            refusal = std::move(allowed.error());
            return fail(ECANCELED);
        }
    }
    if (::rename(name.c_str(), target.c_str()) != 0)
        return fail(errno);
    // The rename itself lives in the folder: without this a crash could bring back the old name.
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir && ::fsync(dir.get()) != 0 && errno != EINVAL)
        return std::unexpected(errno);
    remove_leftovers(folder);
    return {};
}

}

bool is_atomic_temporary(std::string_view name)
{
    return name.starts_with(atomic_temporary_prefix);
}

std::expected<void, std::string> write_file_atomically(const fs::path& path, std::string_view content,
                                                       std::optional<mode_t> mode, const BeforeReplace& before_replace)
{
    auto target = final_target(path);
    if (!target)
        return std::unexpected(os_error_text(target.error()));
    std::string refusal;
    auto replaced = replace(*target, content, mode, before_replace, refusal);
    if (!replaced)
        return std::unexpected(refusal.empty() ? os_error_text(replaced.error()) : std::move(refusal));
    return {};
}

std::expected<std::string, std::string> read_whole_file(const fs::path& path)
{
    auto text = read_regular_file(path, document_size_limit);
    if (!text)
        return std::unexpected(std::move(text.error().message));
    return std::move(*text);
}

}
