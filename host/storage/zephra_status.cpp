#include "storage/zephra_status.h"

#include "common/atomic_file.h"
#include "common/dir_stream.h"
#include "common/os_error.h"
#include "common/safe_read.h"
#include "common/user_home.h"
#include "common/utf8.h"
#include "core/app_info.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace bw::storage {

namespace fs = std::filesystem;
// Other members' files are passed on with their keys in their own order.
using Document = nlohmann::ordered_json;

namespace {

// A status file names an application and a version; anything larger is not one and is skipped.
constexpr std::size_t status_file_limit = 1u << 20;

std::expected<fs::path, std::string> status_dir()
{
    std::string home = user_home();
    if (home.empty())
        return std::unexpected(std::string("environment variable not found"));
    return fs::path(home) / ".zephra" / "status";
}

bool is_leap(std::uint64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The extension as the text after the last full stop of a name that does not start with it
// (".json" alone has none); compared case-sensitively.
bool has_json_extension(std::string_view name)
{
    std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "json";
}

}

std::string format_utc_timestamp(std::uint64_t seconds)
{
    std::uint64_t days = seconds / 86400;
    std::uint64_t rest = seconds % 86400;
    std::uint64_t year = 1970;
    for (;;) {
        std::uint64_t length = is_leap(year) ? 366 : 365;
        if (days < length)
            break;
        days -= length;
        ++year;
    }
    const int month_lengths[] = { 31, is_leap(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    int month = 0;
    while (days >= static_cast<std::uint64_t>(month_lengths[month])) {
        days -= static_cast<std::uint64_t>(month_lengths[month]);
        ++month;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04llu-%02d-%02lluT%02llu:%02llu:%02lluZ", static_cast<unsigned long long>(year),
                  month + 1, static_cast<unsigned long long>(days + 1), static_cast<unsigned long long>(rest / 3600),
                  static_cast<unsigned long long>(rest % 3600 / 60), static_cast<unsigned long long>(rest % 60));
    return text;
}

std::expected<void, std::string> write_zephra_status()
{
    auto dir = status_dir();
    if (!dir)
        return std::unexpected(dir.error());
    std::error_code ec;
    fs::create_directories(*dir, ec);
    if (ec)
        return std::unexpected(os_error_text(ec.value()));

    auto since_epoch =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    Document status = {
        { "app", "brindlewick" },
        { "installed_version", app_info::version },
        { "last_seen", format_utc_timestamp(since_epoch < 0 ? 0 : static_cast<std::uint64_t>(since_epoch)) },
    };
    return write_file_atomically(*dir / "brindlewick.json", status.dump(2));
}

std::expected<std::string, std::string> read_zephra_status()
{
    auto dir = status_dir();
    if (!dir)
        return std::unexpected(dir.error());
    struct stat st { };
    if (::stat(dir->c_str(), &st) != 0)
        return std::string("[]");

    DirStream stream = open_dir(*dir);
    if (!stream)
        return std::unexpected(last_os_error());
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        dirent* d = ::readdir(stream.get());
        if (!d)
            break;
        if (has_json_extension(d->d_name))
            names.emplace_back(d->d_name);
    }
    if (errno != 0)
        return std::unexpected(os_error_text(errno));

    Document all = Document::array();
    for (const auto& name : names) {
        // A folder named like a status file, an unreadable file or one that is not JSON is skipped.
        auto text = read_regular_file(*dir / name, status_file_limit);
        if (!text || !utf8::is_valid(*text))
            continue;
        Document value = Document::parse(*text, nullptr, false);
        if (!value.is_discarded())
            all.push_back(std::move(value));
    }
    return all.dump(-1, ' ', false, Document::error_handler_t::replace);
}

void register_zephra_status_commands(CommandTable& table)
{
    table.add<>("write_zephra_status", Runs::Sync, {}, [] { return write_zephra_status(); });
    // No view calls it; kept on purpose: the command interface's reader of what write_zephra_status shares.
    table.add<>("read_zephra_status", Runs::Sync, {}, [] { return read_zephra_status(); });
}

}
