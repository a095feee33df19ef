#pragma once

#include <string>

namespace bw {

// The home folder the user database gives for this user, or "" when it has none. For when HOME is
// not set: a fixed fallback such as /tmp could let other users plant files where we look.
std::string home_from_user_database();

// The login shell the user database gives for this user, or "" when it names none.
std::string shell_from_user_database();

}
