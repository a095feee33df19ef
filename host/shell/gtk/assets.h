#pragma once

#include "core/forwarding.h"

#include <functional>
#include <string>
#include <string_view>
#include <webkit2/webkit2.h>

namespace bw::shell::gtk {

struct AppSchemeHooks {
    // Pages get the policy this answers (asked at every page load), or the built-in policy while it is empty.
    std::function<std::string()> page_policy;
    // Told of every file a page asks for, when set (the start-up log).
    std::function<void(WebKitWebView* view, std::string_view path)> requested;
    // Takes the requests under /ollama/ when set (see forward.h); without it they are not found.
    Forwarder ollama;
};

// Serves the embedded UI on app://localhost/. The hooks must outlive the context.
void register_app_scheme(WebKitWebContext* context, const AppSchemeHooks* hooks);

const char* mime_type_for(std::string_view path);

}
