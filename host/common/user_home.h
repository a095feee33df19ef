#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace bw {

// The user's home folder: $HOME when it is set and not empty, else the user database's entry, else
// "" when neither names one. Never a fixed fallback such as /tmp, which would let other users plant
// files where the host looks.
std::string user_home();

// The home folder the user database gives for this user, or "" when it has none.
std::string home_from_user_database();

// The login shell the user database gives for this user, or "" when it names none.
std::string shell_from_user_database();

// The user's data folder: $XDG_DATA_HOME when it is an absolute path (relative values are invalid
// by the XDG rules and are ignored), else user_home()/.local/share. Not created here.
std::expected<std::filesystem::path, std::string> user_data_home();

// The user's state folder (what should outlive a restart but is not worth a backup): $XDG_STATE_HOME
// when it is an absolute path, else user_home()/.local/state. Not created here.
std::expected<std::filesystem::path, std::string> user_state_home();

}
