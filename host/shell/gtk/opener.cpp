/*
 * Decides by scheme which addresses may leave the app, and starts xdg-open for those. Success
 * means that the process was started, not that a handler accepted the address, since its exit
 * status is ignored.
 */
#include "shell/gtk/opener.h"

#include <algorithm>
#include <cctype>
#include <glib.h>

namespace bw::shell::gtk {

bool is_external_url(std::string_view url)
{
    auto colon = url.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string scheme(url.substr(0, colon));
    std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

std::expected<void, std::string> open_external_url(const std::string& url)
{
    if (!is_external_url(url))
        return std::unexpected("only http, https, mailto and tel addresses are opened: " + url);
    // "--" is not understood by xdg-open, but the scheme check above already rules out an
    // argument that starts with "-".
    const char* argv[] = { "xdg-open", url.c_str(), nullptr };
    GPid pid = 0;
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDIN_FROM_DEV_NULL),
                       nullptr, nullptr, &pid, &error)) {
        std::string message = error->message;
        g_error_free(error);
        return std::unexpected(message);
    }
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the child to this watch; without it, each finished xdg-open
    // would stay a zombie.
    g_child_watch_add(
        pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
    return {};
}

}
