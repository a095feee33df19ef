#pragma once

#include <string>
#include <string_view>

namespace bw::shell {

// The script injected at the start of every app document: window.__brindlewick (invoke, shell,
// listen, label), the hold-back of hand-over events until their first listener, and the link opener.
std::string bridge_script(std::string_view window_label);

// The name of the script message handler the bridge posts to.
inline constexpr const char* bridge_handler_name = "brindlewick";

}
