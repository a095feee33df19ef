/*
 * Reads a file into a string under a size limit and words its own refusals. The path is opened
 * once, and type and size are then checked on that descriptor, so a path that is swapped
 * afterwards cannot change which file is read. The size from fstat only sets the first buffer; the
 * read loop goes on until end of file and enforces the limit itself.
 */
#include "common/safe_read.h"

#include "common/os_error.h"
#include "common/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw {

namespace {

ReadError os_failure(int error)
{
    return { error, os_error_text(error) };
}

ReadError too_large(const std::filesystem::path& path, std::size_t limit)
{
    return { 0, path.string() + " is larger than " + describe_size(limit) + ", the most that is read from one file" };
}

}

std::string describe_size(std::size_t bytes)
{
    // Only exact multiples use the larger unit: 1572864 bytes is 1.5 MiB and comes out as "1536
    // KiB".
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

std::expected<std::string, ReadError> read_regular_file(const std::filesystem::path& path, std::size_t limit)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer that never comes.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd)
        return std::unexpected(os_failure(errno));
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0)
        return std::unexpected(os_failure(errno));
    if (!S_ISREG(st.st_mode))
        return std::unexpected(ReadError { 0, path.string() + " is not a regular file" });
    if (st.st_size < 0 || static_cast<std::size_t>(st.st_size) > limit)
        return std::unexpected(too_large(path, limit));

    std::string out;
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t filled = 0;
    for (;;) {
        // One byte more than the limit is asked for, so that a file that grew since fstat is noticed.
        if (filled == out.size()) {
            if (out.size() > limit)
                return std::unexpected(too_large(path, limit));
            // A buffer filled to the expected size still needs one more read to find the end of
            // the file. With a limit of 100 and a file of 100 bytes the buffer grows to 101: a
            // read of 0 ends the loop, while one more byte fills it and the check above refuses
            // the file.
            out.resize(std::min(limit + 1, std::max<std::size_t>(out.size() * 2, 65536)));
        }
        ssize_t n = ::read(fd.get(), out.data() + filled, out.size() - filled);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(os_failure(errno));
        }
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > limit)
        return std::unexpected(too_large(path, limit));
    // Cuts off the unused tail, also when the file shrank after fstat.
    out.resize(filled);
    return out;
}

}
