#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace bw::pty {

// The name a user knows the program of a process by: its command name from /proc/<pid>/comm, or for
// an interpreter (node, python3, sh …) the file name of the script it runs, so an agent written in
// JavaScript shows as "claude" rather than "node". Always valid UTF-8: a character the kernel cut
// off the command name is dropped, other bytes that are not UTF-8 become U+FFFD. "" when the process
// is gone. Reads /proc, which can wait as long as the process's memory is locked (a program stuck on
// a hung mount): never call it with a lock held that others need.
std::string program_name(pid_t pid);

// The same choice made from the two texts, for tests: `comm` as the kernel reports it and `cmdline`
// as NUL-separated arguments.
std::string program_name_from(std::string_view comm, std::string_view cmdline);

}
