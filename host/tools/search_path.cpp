/*
 * Builds the program search path for developer tools from the home folder and the host's PATH.
 */
#include "tools/search_path.h"

#include "common/user_home.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace bw::tools {

std::string tools_home()
{
    std::string home = user_home();
    // An empty home would turn the first entry into "/.local/bin".
    return home.empty() ? std::string("/nonexistent") : home;
}

std::string augmented_search_path()
{
    std::string home = tools_home();
    const char* inherited = std::getenv("PATH");
    return home + "/.local/bin:" + home + "/.cargo/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin" + ":" +
           (inherited ? inherited : "");
}

}
