#include "common/atomic_file.h"

#include "common/os_error.h"
#include "common/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw {

namespace {

mode_t default_file_mode()
{
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view content,
                                                       std::optional<mode_t> mode)
{
    struct stat existing {};
    mode_t final_mode = mode.value_or(default_file_mode());
    if (::stat(path.c_str(), &existing) == 0)
        final_mode = existing.st_mode & 07777;

    std::string temp_name = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    int raw = ::mkstemp(temp_name.data());
    if (raw < 0)
        return std::unexpected(last_os_error());
    UniqueFd fd(raw);
    auto fail = [&](int error) {
        ::unlink(temp_name.c_str());
        return std::unexpected(os_error_text(error));
    };

    if (::fchmod(fd.get(), final_mode) != 0)
        return fail(errno);
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd.get(), data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0)
        return fail(errno);
    // Closed here rather than by the owner, so that an error of close() is seen.
    if (::close(fd.release()) != 0)
        return fail(errno);
    if (::rename(temp_name.c_str(), path.c_str()) != 0)
        return fail(errno);
    return {};
}

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::unexpected(last_os_error());
    std::string out;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(last_os_error());
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

}
