#pragma once

#include "common/text.h"

#include <expected>
#include <string>
#include <string_view>

namespace bw::storage {

// A name argument must be one plain path component: not empty, not "." or "..", no "/" and no NUL.
std::expected<void, std::string> check_plain_name(std::string_view name);

// A path argument must be usable as given: not empty and without NUL (which the system would read
// as the end of a different, shorter path); `absolute` also demands a leading "/".
std::expected<void, std::string> check_path_argument(std::string_view path, bool absolute);

}
