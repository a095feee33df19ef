/*
 * Answers two questions about a process from procfs: which folder it is in, and when it started.
 * The folder is the target of a symbolic link. The start time is put together from two files, the
 * process's own stat with its ticks since boot and /proc/stat with the moment of boot. Each step
 * that fails ends in nullopt, so callers learn that there is no answer but not why.
 */
#include "pty/process_folder.h"

#include "common/safe_read.h"
#include "common/utf8.h"

#include <charconv>
#include <climits>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace bw::pty {

namespace {

// The nth space-separated field (1-based) of /proc/<pid>/stat. The command name (field 2) may hold
// spaces and parentheses, so counting starts after its closing parenthesis, which is field 2's end.
std::optional<std::string_view> stat_field(std::string_view stat, int n)
{
    // The last parenthesis is the right one, as the name may hold others: in "42 (a) b) S 1" field
    // 3 is "S" and field 4 is "1".
    std::size_t close = stat.rfind(')');
    // Fields 1 and 2 lie before the point where counting starts.
    if (close == std::string_view::npos || n < 3)
        return std::nullopt;
    std::string_view rest = stat.substr(close + 1);
    int field = 2;
    std::size_t at = 0;
    while (at < rest.size()) {
        while (at < rest.size() && rest[at] == ' ')
            ++at;
        std::size_t end = rest.find(' ', at);
        if (end == std::string_view::npos)
            end = rest.size();
        if (++field == n)
            return rest.substr(at, end - at);
        at = end;
    }
    return std::nullopt;
}

// The whole text must be one number that fits: "12\n" gives 12, while "", "12x" and a value too
// large give nullopt.
std::optional<long long> number(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The moment the system booted, in seconds since the epoch ("btime" of /proc/stat).
std::optional<long long> boot_time()
{
    auto text = read_regular_file("/proc/stat", 1 << 20);
    if (!text)
        return std::nullopt;
    std::string_view all = *text;
    // The newline in the search ties the match to the start of a line; the 7 below skips it
    // together with "btime ".
    std::size_t at = all.find("\nbtime ");
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view line = all.substr(at + 7);
    return number(line.substr(0, line.find('\n')));
}

}

std::optional<std::string> process_folder(pid_t pid)
{
    // With an error code, a process that has gone is an ordinary result and not an exception.
    std::error_code error;
    std::string folder = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", error).string();
    if (error || folder.empty() || folder.front() != '/')
        return std::nullopt;
    constexpr std::string_view deleted = " (deleted)";
    // "/tmp/a (deleted)" becomes "/tmp/a".
    if (folder.ends_with(deleted))
        folder.erase(folder.size() - deleted.size());
    if (!utf8::is_valid(folder))
        return std::nullopt;
    return folder;
}

std::optional<std::chrono::system_clock::time_point> process_start_time(pid_t pid)
{
    auto stat = read_regular_file("/proc/" + std::to_string(pid) + "/stat", 4096);
    if (!stat)
        return std::nullopt;
    auto field = stat_field(*stat, 22); // starttime: clock ticks after boot
    auto ticks = field ? number(*field) : std::nullopt;
    auto booted = boot_time();
    long per_second = ::sysconf(_SC_CLK_TCK);
    // The check on per_second also keeps the division below from dividing by zero.
    if (!ticks || !booted || per_second <= 0)
        return std::nullopt;
    // Multiplying first keeps the part below a second: 12345 ticks at 100 a second are 123450 ms,
    // where dividing first would leave 123 s.
    auto since_boot = std::chrono::milliseconds(*ticks * 1000 / per_second);
    return std::chrono::system_clock::time_point(std::chrono::seconds(*booted)) + since_boot;
}

}
