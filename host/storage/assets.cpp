/*
 * Lists, stores, renames and deletes a project's asset files in the "assets" folder under its data
 * folder. There is no index: the folder itself is the only state, and each command looks at it
 * afresh. Saving puts a digit prefix and an underscore before the given name, renaming keeps such
 * a prefix, and listing strips it for display. Each command checks its path and name arguments
 * before it touches the disk, and answers a failure as text.
 */
#include "storage/assets.h"

#include "common/atomic_file.h"
#include "common/dir_stream.h"
#include "common/os_error.h"
#include "common/utf8.h"
#include "storage/path_checks.h"
#include "storage/project_data.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace bw::storage {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Must match the folder that asset_dir builds, because answered paths are relative to the project
// folder.
constexpr std::string_view relative_prefix = ".brindlewick/assets/";
constexpr std::size_t max_prefix_digits = 19;

using Text = std::expected<std::string, std::string>;
using Void = std::expected<void, std::string>;

fs::path asset_dir(std::string_view project_path)
{
    return brindlewick_dir(project_path) / "assets";
}

// A file name on disk can hold bytes that are not UTF-8, and json::dump throws on such a string.
// Only answers go through here; the file calls use the raw name.
std::string lossy(std::string_view bytes)
{
    return utf8::decode_lossy(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

std::string relative_path(std::string_view stored_name)
{
    return std::string(relative_prefix) + lossy(stored_name);
}

// The digits before the first underscore when they form a prefix as described for display names.
std::optional<std::string_view> digit_prefix(std::string_view stored_name)
{
    std::size_t underscore = stored_name.find('_');
    // The underscore's index equals the number of characters before it, so 19 digits pass and 20
    // do not.
    if (underscore == std::string_view::npos || underscore > max_prefix_digits)
        return std::nullopt;
    std::string_view digits = stored_name.substr(0, underscore);
    // all_of holds for an empty run, so "_a.png" yields an empty prefix, which is not the same as
    // none.
    if (!std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return digits;
}

struct Entry {
    std::string name;
    // Taken once while listing, so that sorting and size checks need no second call; for a link it
    // describes the target.
    struct stat st;
};

// The plain files (a link to a file counts) of a folder, in the order the system lists them.
// Entries that vanish or cannot be examined while listing are skipped.
std::expected<std::vector<Entry>, int> regular_files(const fs::path& dir)
{
    DirStream stream = open_dir(dir);
    if (!stream)
        return std::unexpected(errno);
    std::vector<Entry> entries;
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared before each call because a failed fstatat in the previous round may have left
        // a value that would turn a normal end into an error.
        errno = 0;
        dirent* d = ::readdir(stream.get());
        if (!d)
            break;
        std::string_view name = d->d_name;
        // A save that a crash interrupted may have left its temporary file; it is no asset.
        if (name == "." || name == ".." || is_atomic_temporary(name))
            continue;
        // The name is copied because the next readdir may overwrite the entry it came from.
        Entry entry { std::string(name), {} };
        if (::fstatat(::dirfd(stream.get()), d->d_name, &entry.st, 0) == 0 && S_ISREG(entry.st.st_mode))
            entries.push_back(std::move(entry));
    }
    if (errno != 0)
        return std::unexpected(errno);
    return entries;
}

// Nanoseconds count only when the seconds are equal: 10 s 5 ns is newer than 9 s 900 ns. Equal
// times give false both ways, so the stable sort keeps their listing order.
bool newer(const struct stat& a, const struct stat& b)
{
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec)
        return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

bool path_exists(const fs::path& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0;
}

std::uint64_t now_millis()
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
    // A clock set before 1970 gives a negative count, which would wrap to a 20-digit number, too
    // long for digit_prefix to recognise.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Renames without replacing: a file that appears at `to` between a check and the rename is not lost.
Void rename_no_replace(const fs::path& from, const fs::path& to, std::string_view to_name)
{
    auto exists_error = [&] { return std::unexpected("A file named " + quoted(to_name) + " already exists"); };
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno == EEXIST)
        return exists_error();
    // These two codes mean that the flag or the call is not supported here; any other error is
    // final.
    if (errno != EINVAL && errno != ENOSYS)
        return std::unexpected(last_os_error());
    // File systems without RENAME_NOREPLACE get the check and the rename as two steps.
    struct stat st { };
    // lstat also finds a link whose target is gone, which a plain rename would replace.
    if (::lstat(to.c_str(), &st) == 0)
        return exists_error();
    if (::rename(from.c_str(), to.c_str()) != 0)
        return std::unexpected(last_os_error());
    return {};
}

Text list_assets(const PathArgument& project)
{
    const std::string& project_path = project.value;
    if (auto ok = check_path_argument(project_path, false); !ok)
        return std::unexpected(ok.error());
    fs::path dir = asset_dir(project_path);
    // A project without an asset folder has an empty list, not an error.
    if (!path_exists(dir))
        return std::string("[]");
    auto entries = regular_files(dir);
    if (!entries)
        return std::unexpected(os_error_text(entries.error()));
    std::ranges::stable_sort(*entries, [](const Entry& a, const Entry& b) { return newer(a.st, b.st); });

    json list = json::array();
    for (const Entry& entry : *entries) {
        std::string name = lossy(entry.name);
        std::size_t dot = name.rfind('.');
        // The extension is what follows the last dot, in lower case: "a.tar.GZ" gives "gz", while
        // a name without a dot, or ending in one, gives "".
        list.push_back({
            { "displayName", std::string(asset_display_name(name)) },
            { "ext", dot == std::string::npos ? std::string() : lower_ascii(name.substr(dot + 1)) },
            { "name", name },
            { "path", std::string(relative_prefix) + name },
            { "size", static_cast<std::uint64_t>(entry.st.st_size) },
        });
    }
    return list.dump();
}

Text save_asset(const PathArgument& project, const std::string& filename, const std::vector<std::uint8_t>& data)
{
    const std::string& project_path = project.value;
    if (auto ok = check_path_argument(project_path, false); !ok)
        return std::unexpected(ok.error());
    if (auto ok = check_plain_name(filename); !ok)
        return std::unexpected(ok.error());
    fs::path dir = asset_dir(project_path);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        return std::unexpected(os_error_text(ec.value()));

    // The same file imported again (same display name, same size) is not stored twice.
    if (auto entries = regular_files(dir)) {
        for (const Entry& entry : *entries) {
            // With "1700000000000_logo.png" of 2048 bytes in the folder, saving 2048 bytes as
            // "logo.png" answers the existing path and writes nothing. If the folder cannot be
            // listed, this search is skipped and the file is stored.
            if (asset_display_name(entry.name) == filename &&
                static_cast<std::uint64_t>(entry.st.st_size) == data.size())
                return relative_path(entry.name);
        }
    }

    // Only the first prefix is stripped for display, so a file given as "5_a.png" is stored as
    // "1700000000000_5_a.png" and still shows as "5_a.png".
    std::string stored_name = std::to_string(now_millis()) + "_" + filename;
    std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    if (auto written = write_file_atomically(dir / stored_name, bytes); !written)
        return std::unexpected(written.error());
    return relative_path(stored_name);
}

Text rename_asset(const PathArgument& project, const std::string& old_name, const std::string& new_display_name)
{
    const std::string& project_path = project.value;
    if (auto ok = check_path_argument(project_path, false); !ok)
        return std::unexpected(ok.error());
    if (auto ok = check_plain_name(old_name); !ok)
        return std::unexpected(ok.error());
    if (auto ok = check_plain_name(new_display_name); !ok)
        return std::unexpected(ok.error());
    fs::path dir = asset_dir(project_path);
    if (!path_exists(dir / old_name))
        return std::unexpected(std::string("File not found"));

    std::string new_name = new_display_name;
    // Renaming "1700000000000_a.png" to "b.png" gives "1700000000000_b.png"; a file stored without
    // a prefix gets the new name as it is.
    if (auto digits = digit_prefix(old_name))
        new_name = std::string(*digits) + "_" + new_display_name;
    // An unchanged name must skip the rename, which would find the file itself at the target and
    // report that it already exists.
    if (new_name != old_name) {
        if (auto renamed = rename_no_replace(dir / old_name, dir / new_name, new_name); !renamed)
            return std::unexpected(renamed.error());
    }
    return relative_path(new_name);
}

Void delete_asset(const PathArgument& project, const std::string& name)
{
    const std::string& project_path = project.value;
    if (auto ok = check_path_argument(project_path, false); !ok)
        return ok;
    if (auto ok = check_plain_name(name); !ok)
        return ok;
    fs::path file = asset_dir(project_path) / name;
    if (!path_exists(file))
        return std::unexpected(std::string("File not found"));
    // Removes the directory entry itself: for a link, the link goes and its target stays.
    if (::unlink(file.c_str()) != 0)
        return std::unexpected(last_os_error());
    return {};
}

}

// The result is a view into the argument, so it is valid only as long as the caller's string.
std::string_view asset_display_name(std::string_view stored_name)
{
    if (digit_prefix(stored_name))
        return stored_name.substr(stored_name.find('_') + 1);
    return stored_name;
}

// The argument names, the template types and the function's parameters correspond by position, so
// a change to one must be made in all three.
void register_asset_commands(CommandTable& table)
{
    table.add<PathArgument>("list_assets", Runs::Sync, { "projectPath" }, list_assets);
    table.add<PathArgument, std::string, std::vector<std::uint8_t>>("save_asset", Runs::Sync,
                                                                    { "projectPath", "filename", "data" }, save_asset);
    table.add<PathArgument, std::string, std::string>("rename_asset", Runs::Sync,
                                                      { "projectPath", "oldName", "newDisplayName" }, rename_asset);
    table.add<PathArgument, std::string>("delete_asset", Runs::Sync, { "projectPath", "name" }, delete_asset);
}

}
