#include "shell/gtk/origin.h"

#include "core/app_info.h"

namespace bw::shell::gtk {

namespace {

// The development server's origin ("http://localhost:1420"), or "" in a build with embedded assets.
std::string_view dev_origin()
{
    std::string_view dev(app_info::dev_url);
    std::size_t scheme = dev.find("://");
    if (scheme == std::string_view::npos)
        return {};
    std::size_t path = dev.find('/', scheme + 3);
    return path == std::string_view::npos ? dev : dev.substr(0, path);
}

// The URI is on `origin` itself: the origin compared exactly, so "http://localhost:14200" is not on
// "http://localhost:1420".
bool on_origin(std::string_view uri, std::string_view origin)
{
    if (origin.empty() || !uri.starts_with(origin))
        return false;
    std::string_view rest = uri.substr(origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}

bool is_app_page_uri(std::string_view uri)
{
    return uri.starts_with("app://localhost/") || on_origin(uri, dev_origin());
}

bool is_app_navigation(std::string_view uri)
{
    return uri.starts_with("app://localhost/") || uri == "about:blank" || uri.starts_with("blob:") ||
           uri.starts_with("data:") || on_origin(uri, dev_origin());
}

}
