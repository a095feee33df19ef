/*
 * Reads a file as bytes and writes a file as text for two commands that take an absolute path.
 * Both check the path first, leave the disk work to shared helpers and answer failures as text;
 * they share no state.
 */
#include "storage/file_commands.h"

#include "common/atomic_file.h"
#include "common/os_error.h"
#include "common/safe_read.h"
#include "storage/path_checks.h"

#include <filesystem>
#include <system_error>

namespace bw::storage {

namespace fs = std::filesystem;

namespace {

std::expected<std::vector<std::uint8_t>, std::string> read_file_bytes(const PathArgument& argument)
{
    const std::string& path = argument.value;
    if (auto ok = check_path_argument(path, true); !ok)
        return std::unexpected(ok.error());
    // The limit bounds what one call can load, since the content is held in memory and then copied
    // into the answer.
    auto content = read_regular_file(path, byte_array_size_limit);
    if (!content)
        return std::unexpected("Failed to read " + path + ": " + content.error().message);
    return std::vector<std::uint8_t>(content->begin(), content->end());
}

std::expected<void, std::string> write_text_file(const PathArgument& argument, const std::string& content)
{
    const std::string& path = argument.value;
    if (auto ok = check_path_argument(path, true); !ok)
        return ok;
    fs::path target(path);
    std::error_code ec;
    // Missing parents are created, and existing ones are no error. The path is absolute here, so
    // the parent is never empty: for "/a.txt" it is "/".
    fs::create_directories(target.parent_path(), ec);
    if (ec)
        return std::unexpected(os_error_text(ec.value()));
    // The file is replaced whole; a link keeps being a link and the file it points to changes.
    if (auto written = write_file_atomically(target, content); !written)
        return std::unexpected("Failed to write " + path + ": " + written.error());
    return {};
}

}

void register_file_commands(CommandTable& table)
{
    table.add<PathArgument>("read_file_bytes", Runs::Sync, { "path" }, read_file_bytes);
    table.add<PathArgument, std::string>("write_text_file", Runs::Sync, { "path", "content" }, write_text_file);
}

}
