/*
 * Checks name and path arguments by their text alone, without asking the file system, and answers
 * a message that quotes the rejected value.
 */
#include "storage/path_checks.h"

namespace bw::storage {

std::expected<void, std::string> check_plain_name(std::string_view name)
{
    if (!is_plain_name(name))
        return std::unexpected("Invalid file name " + quoted(name) + ": it must be a single path component");
    return {};
}

std::expected<void, std::string> check_path_argument(std::string_view path, bool absolute)
{
    if (path.empty())
        return std::unexpected(std::string("Invalid path: it is empty"));
    if (path.find('\0') != std::string_view::npos)
        return std::unexpected("Invalid path " + quoted(path) + ": it contains a NUL character");
    // front() needs a non-empty path, which the first check has ensured.
    if (absolute && path.front() != '/')
        return std::unexpected("Invalid path " + quoted(path) + ": it must be absolute");
    return {};
}

}
