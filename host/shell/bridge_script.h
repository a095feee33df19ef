#pragma once

#include <string>
#include <string_view>

namespace bw::shell {

// The script injected at the start of every app document (top frame only): window.__brindlewick
// (invoke, shell, listen, label), the hold-back of hand-over events until their first listener, and
// the link opener. Every message it posts carries `token`, which the page's script never exposes.
std::string bridge_script(std::string_view window_label, std::string_view token);

// The name of the script message handler the bridge posts to.
inline constexpr const char* bridge_handler_name = "brindlewick";

}
