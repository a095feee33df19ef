#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace bw {

// The most a read of a file that a project or the user controls takes in. Project data, settings and
// the small files the host looks at are read as text; byte arrays travel through the bridge as JSON
// arrays of numbers, which costs many times the file's size, so they get a smaller limit.
inline constexpr std::size_t document_size_limit = 64u << 20; // 64 MiB
inline constexpr std::size_t byte_array_size_limit = 32u << 20; // 32 MiB

struct ReadError {
    int error_number = 0; // the errno of a failed system call; 0 for a refusal of the reader itself
    std::string message; // ready to show: the OS error text, or what was refused and why
};

// Reads a whole regular file of at most `limit` bytes. The file is opened without blocking and
// examined through the open descriptor, so a FIFO, a device (a link to /dev/zero), a socket or a
// folder is refused at once with "<path> is not a regular file", never read, and a file that is or
// grows larger than the limit is refused instead of being read into memory.
std::expected<std::string, ReadError> read_regular_file(const std::filesystem::path& path, std::size_t limit);

// "64 MiB", "512 KiB", "100 bytes": a size as the errors state it.
std::string describe_size(std::size_t bytes);

}
