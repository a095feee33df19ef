#pragma once

#include "core/forwarding.h"

#include <expected>
#include <string>
#include <string_view>

namespace bw::tools {

// Forwards a page's request to the Ollama server at `server` (the setting; its default when empty),
// streaming the answer: only GET and POST, only paths under "/api/" made of letters, digits and
// "/._-" (no ".."), no redirects, no credentials, cookies or netrc, and of the page's headers only
// the body's type (application/json). The server's status and body go back unchanged.
std::expected<void, std::string> forward_to_ollama(std::string_view server, const ForwardedRequest& request,
                                                   ForwardSink& sink);

}
