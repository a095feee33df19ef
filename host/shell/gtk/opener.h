#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace bw::shell::gtk {

// Whether the opener hands this address to the system: http, https, mailto and tel only.
bool is_external_url(std::string_view url);

// Opens the address with the system's default handler (xdg-open). Not waited for; the child is
// reaped when it ends.
std::expected<void, std::string> open_external_url(const std::string& url);

}
