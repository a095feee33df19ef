#pragma once

#include <string_view>
#include <webkit2/webkit2.h>

namespace bw::shell::gtk {

// The policy of every app page: scripts only from the app itself (no inline script, no eval);
// remote images may load; the page talks to language-model and model servers over http(s).
extern const char* const content_security_policy;

// Serves the embedded UI on app://localhost/.
void register_app_scheme(WebKitWebContext* context);

const char* mime_type_for(std::string_view path);

}
