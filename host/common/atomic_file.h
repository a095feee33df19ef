#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace bw {

// Replaces `path` with `content` so that a reader (or a crash) sees either the old file or the new
// one, never a partial one: the bytes go to a temporary file in the same folder, which is flushed
// to disk and then renamed over the target. The new file keeps the mode of the file it replaces;
// a new file gets `mode` (default: 0666 less the umask). Errors are OS error texts.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view content,
                                                       std::optional<mode_t> mode = std::nullopt);

// The whole content of a file, or the OS error text.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

}
