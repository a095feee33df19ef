/*
 * Byte-wise helpers for lowering, quoting and checking names, independent of the locale.
 */
#include "common/text.h"

#include <nlohmann/json.hpp>

namespace bw {

std::string lower_ascii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        // Bytes of multi-byte UTF-8 characters are 0x80 or above, so they never match.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string quoted(std::string_view text)
{
    using nlohmann::json;
    // With the default error handler, dump would throw on invalid UTF-8.
    return json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

bool is_plain_name(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}
