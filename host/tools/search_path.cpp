#include "tools/search_path.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace bw::tools {

std::string tools_home()
{
    if (const char* home = std::getenv("HOME"))
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry {};
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return "/nonexistent";
}

std::string augmented_search_path()
{
    std::string home = tools_home();
    const char* inherited = std::getenv("PATH");
    return home + "/.local/bin:" + home + "/.cargo/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin" + ":" +
           (inherited ? inherited : "");
}

}
