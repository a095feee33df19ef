#pragma once

#include <string_view>

namespace bw::shell::gtk {

// Whether a page at this address is the app's own, which alone may call the host: app://localhost/,
// or in a development build the development server's origin, compared exactly.
bool is_app_page_uri(std::string_view uri);

// Whether a web view may navigate to this address itself instead of leaving the app.
bool is_app_navigation(std::string_view uri);

}
