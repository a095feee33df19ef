/*
 * Carries the line protocol over the standard streams with direct read-side parsing and write()
 * calls. Lines for standard output are assembled whole and written under one lock; input bytes
 * pass through LineSplitter::feed, which keeps an unfinished line between calls and tests finished
 * ones with is_stop_line.
 */
#include "protocol.h"

#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace voxtrel {

namespace {

std::mutex output_lock;

// Goes on after a short write or EINTR and gives up on other errors. A closed pipe shows up as
// such an error only while SIGPIPE is ignored, which main() arranges.
void write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}

void print_line(std::string_view line)
{
    std::string text(line);
    text += '\n';
    std::lock_guard guard(output_lock);
    write_all(STDOUT_FILENO, text);
}

void log_error(std::string_view text)
{
    std::string line = "ERROR: ";
    line += text;
    line += '\n';
    write_all(STDERR_FILENO, line);
}

bool is_stop_line(std::string_view line)
{
    constexpr std::string_view blanks = " \t\n\r\v\f";
    std::size_t first = line.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return false;
    std::size_t last = line.find_last_not_of(blanks);
    return line.substr(first, last - first + 1) == "stop";
}

bool LineSplitter::feed(std::string_view bytes)
{
    constexpr std::size_t limit = 256;
    bool stop = false;
    for (char c : bytes) {
        if (c == '\n') {
            // A stop line counts even when other lines follow it in the same bytes.
            stop = stop || (!m_too_long && is_stop_line(m_pending));
            m_pending.clear();
            m_too_long = false;
            continue;
        }
        bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
        // Memory stays bounded whatever arrives: blanks at either end never change the verdict, and
        // a line with more text than fits cannot be "stop".
        if (blank && (m_pending.empty() || m_pending.size() >= limit))
            continue;
        // For example, "stop" and 300 spaces keep 252 of the spaces and still match, while a
        // letter after them marks the line as too long.
        if (m_pending.size() >= limit)
            m_too_long = true;
        else
            m_pending += c;
    }
    return stop;
}

}
