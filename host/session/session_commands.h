#pragma once

#include "core/command_table.h"
#include "core/host_interfaces.h"
#include "session/session_store.h"

namespace bw::session {

// get_restored_window_state, get_saved_tab, open_restored_windows, save_window_session, save_terminal_output.
void register_session_commands(CommandTable& table, SessionStore& store, WindowHost& windows);

}
