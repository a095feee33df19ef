#pragma once

namespace bw::shell::gtk {

struct Window;

// Gives a new window its bridge: a fresh token, the bridge script in the top frame, and the script
// message handler that hands each message to the shell. With automation on, also "ping".
void connect_bridge(Window& window, bool automation);

}
