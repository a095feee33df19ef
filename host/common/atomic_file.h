#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace bw {

// Replaces `path` with `content` so that a reader (or a crash, or a kill) sees either the old file or
// the new one, never a partial one: the bytes go to a temporary file in the same folder, which is
// flushed to disk, renamed over the target, and the folder is flushed too. When `path` is a link, the
// file it points to is replaced and the link stays. The new file keeps the mode of the file it
// replaces; a new file gets `mode` (default: 0666 less the umask). A file without write permission
// is not replaced: the answer is the OS error. Errors are OS error texts.
//
// `before_replace`, when given, runs after the new content is on disk and just before the rename; an
// error it answers leaves the target as it was and becomes the answer. A writer that must not replace
// a file someone else changed checks it there, so the gap another writer can slip through is the
// rename alone rather than the whole write and flush.
using BeforeReplace = std::function<std::expected<void, std::string>()>;
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view content,
                                                       std::optional<mode_t> mode = std::nullopt,
                                                       const BeforeReplace& before_replace = {});

// Temporary files of write_file_atomically start with this prefix. A crash may leave one behind; a
// later save in the same folder removes it once it is an hour old, and listings skip such names.
inline constexpr std::string_view atomic_temporary_prefix = ".bw-save-";
bool is_atomic_temporary(std::string_view name);

// The whole content of a regular file of at most 64 MiB (read_regular_file), or the error text.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

}
