#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <webkit2/webkit2.h>

namespace bw::shell::gtk {

// Serves the embedded UI on app://localhost/. Pages get the policy `page_policy` answers (asked at
// every page load; it must outlive the context), or the built-in policy while it is empty.
void register_app_scheme(WebKitWebContext* context, const std::function<std::string()>* page_policy);

const char* mime_type_for(std::string_view path);

}
