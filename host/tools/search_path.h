#pragma once

#include <string>

namespace bw::tools {

// The home folder the tools commands use: $HOME, or the user database's entry when HOME is not set
// (a fixed place such as /tmp would let other users plant programs on the search path).
std::string tools_home();

// The PATH for developer tools. The desktop session does not load the user's shell profile, so the
// usual install places are searched first: H/.local/bin, H/.cargo/bin, /opt/homebrew/bin,
// /usr/local/bin, /usr/bin, /bin, then the host's own PATH (H = tools_home()).
std::string augmented_search_path();

}
