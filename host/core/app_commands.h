#pragma once

#include "core/command_table.h"

namespace bw {

// Ends the process at once with status 0: no reply, no orderly tear-down. Pseudo-terminals close
// with the process, which hangs up the shells in them.
[[noreturn]] void exit_now();

// exit_app.
void register_app_commands(CommandTable& table);

}
