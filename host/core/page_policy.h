#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bw {

// The Ollama server's address while the settings hold none: the local server on its standard port.
inline constexpr std::string_view default_ollama_url = "http://localhost:11434";

// The origin ("scheme://host" or "scheme://host:port", lower-case scheme) of an http or https
// address, or nothing for any other text. Only host names of letters, digits, dots and hyphens,
// and bracketed IPv6 addresses are taken, and no user part, so the origin can stand in a policy.
std::optional<std::string> web_origin(std::string_view url);

// The Content-Security-Policy of every app page: scripts only from the app itself (no inline
// script, no eval), images, fonts and media only from the app, data: and blob: (nothing the page
// shows fetches a remote address by itself), and the page connects only to the app itself and the
// language-model providers' API hosts. The Ollama server is reached through the app (the host
// forwards to the address of the settings), so no local address is in the policy. `test_origin`,
// when it is a web address, is allowed too: the end-to-end tests' stand-in for the providers.
std::string content_security_policy(std::string_view test_origin = {});

}
