/*
 * Settles how pages are drawn by asking the most explicit source first: the app's own variable,
 * then WebKit's, then Mesa's. The device nodes are tried only when no variable has decided.
 */
#include "shell/rendering.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace bw::shell {

namespace {

bool flag_set(const char* value)
{
    return value && *value && std::string_view(value) != "0";
}

bool may_open(const std::string& path)
{
    return access(path.c_str(), R_OK | W_OK) == 0;
}

bool gpu_reachable(const std::string& dev)
{
    // With an error code, a missing dri folder gives an empty loop instead of an exception, so the
    // NVIDIA node is still tried.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dev + "/dri", error))
        if (entry.path().filename().string().starts_with("renderD") && may_open(entry.path().string()))
            return true;
    return may_open(dev + "/nvidiactl");
}

}

Compositing choose_compositing(const std::function<const char*(const char*)>& lookup, const std::string& dev)
{
    if (const char* choice = lookup("BRINDLEWICK_COMPOSITING"); choice && *choice) {
        std::string_view value(choice);
        if (value == "off")
            return Compositing::Off;
        if (value == "on")
            return Compositing::Default;
    }
    // Being set is enough here: even an empty value leaves the choice to WebKit.
    for (const char* name :
         { "WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_FORCE_COMPOSITING_MODE", "WEBKIT_SKIA_ENABLE_CPU_RENDERING" })
        if (lookup(name))
            return Compositing::Default;
    if (flag_set(lookup("LIBGL_ALWAYS_SOFTWARE")))
        return Compositing::Off;
    return gpu_reachable(dev) ? Compositing::Default : Compositing::Off;
}

}
