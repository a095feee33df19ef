#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>

namespace bw::pty {

// The current folder of a process, read from /proc/<pid>/cwd; nullopt when the process is gone, is
// not ours to look at, or its folder is not valid UTF-8 (the page could not hand it back). A folder
// deleted after the process entered it still names it, and is answered as it was (" (deleted)" is
// taken off), so whoever uses it checks that it still exists. Like program_name, the read can wait
// on a process stuck on a hung mount: never call it with a lock held that others need.
std::optional<std::string> process_folder(pid_t pid);

// When a process started, by the system clock; nullopt when it is gone.
std::optional<std::chrono::system_clock::time_point> process_start_time(pid_t pid);

}
