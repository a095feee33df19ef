#pragma once

#include "core/command_table.h"

#include <functional>

namespace bw {

// Ends the process at once with status 0: no reply, no orderly tear-down. Pseudo-terminals close
// with the process, which hangs up the shells in them.
[[noreturn]] void exit_now();

// exit_app (`before_exit` runs first; it may wait a little, the process is ending anyway), and
// get_app_version (the version the build was made as, e.g. "0.1.4").
void register_app_commands(CommandTable& table, std::function<void()> before_exit = {});

}
