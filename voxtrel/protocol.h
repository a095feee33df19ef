#pragma once

#include <string>
#include <string_view>

namespace voxtrel {

// The lines voxtrel prints on standard output; the host matches them exactly.
inline constexpr std::string_view recording_line = R"({"status":"recording"})";
inline constexpr std::string_view stopped_line = R"({"status":"stopped"})";
inline constexpr std::string_view start_failed_line = R"({"error":"failed to start recording"})";

// Writes one line and "\n" straight to standard output (no buffering: the host reads line by line
// while voxtrel runs). Safe to call from several threads; a reader that has gone away is ignored.
void print_line(std::string_view line);

// Writes "ERROR: " + text + "\n" to standard error.
void log_error(std::string_view text);

// A line of standard input asks to stop when it is "stop" once surrounding white space is removed.
// The comparison is case-sensitive, and further words make it a different line.
bool is_stop_line(std::string_view line);

// Splits bytes read from standard input into lines.
class LineSplitter {
public:
    // Adds `bytes`; true when a complete line among them asks to stop.
    bool feed(std::string_view bytes);

private:
    std::string m_pending;
    bool m_too_long = false;
};

}
