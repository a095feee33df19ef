#include "common/user_home.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace bw {

namespace {

// One field of this user's entry in the user database, or "" when there is none.
template <typename Field> std::string user_database_field(Field field)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry {};
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->*field)
        return result->*field;
    return {};
}

}

std::string user_home()
{
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
        return home;
    return home_from_user_database();
}

std::string home_from_user_database()
{
    return user_database_field(&passwd::pw_dir);
}

std::string shell_from_user_database()
{
    return user_database_field(&passwd::pw_shell);
}

namespace {

// An XDG base folder: the variable when it holds an absolute path (relative values are invalid by
// the XDG rules and are ignored), else the default below the home folder.
std::expected<std::filesystem::path, std::string> xdg_folder(const char* variable, const char* below_home,
                                                             const char* what)
{
    if (const char* xdg = std::getenv(variable); xdg && xdg[0] == '/')
        return std::filesystem::path(xdg);
    std::string home = user_home();
    if (home.empty())
        return std::unexpected("no home directory found for the " + std::string(what));
    return std::filesystem::path(home) / below_home;
}

}

std::expected<std::filesystem::path, std::string> user_data_home()
{
    return xdg_folder("XDG_DATA_HOME", ".local/share", "user data folder");
}

std::expected<std::filesystem::path, std::string> user_state_home()
{
    return xdg_folder("XDG_STATE_HOME", ".local/state", "user state folder");
}

}
