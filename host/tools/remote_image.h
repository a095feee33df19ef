#pragma once

#include "core/command_table.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace bw::tools {

// An image from the web, fetched by the host when the user asks for it. The page itself may load no
// remote image (its policy allows only the app, data: and blob:), so an address that a reply or a
// document names is reached only through here, after a click.
struct RemoteImage {
    std::vector<std::uint8_t> bytes;
    std::string mime_type; // "image/..."
};

struct RemoteImageLimits {
    std::size_t max_bytes = 10u << 20;
    std::chrono::milliseconds time_limit = std::chrono::seconds(30); // for the whole fetch, redirects included
    int max_redirects = 5;
};

// GETs `url` (http or https, no user name or password) and answers its body when it is an image:
// redirects are followed only to http and https addresses without credentials; no cookies, no
// stored credentials and no authentication are ever sent. Fails with a text for the user when the
// address is not allowed, the transfer fails or takes too long, the server answers with an error
// status, the body is larger than `max_bytes` (announced or not), or it is not an image.
std::expected<RemoteImage, std::string> fetch_remote_image(std::string_view url, const RemoteImageLimits& limits = {});

// fetch_remote_image: `url` → {bytes: [0..255, ...], mimeType}, on the worker pool.
void register_remote_image_command(CommandTable& table);

}
