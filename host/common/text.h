#pragma once

#include <string>
#include <string_view>

namespace bw {

// `text` with A-Z turned into a-z and every other byte kept.
std::string lower_ascii(std::string_view text);

// `text` in double quotes as JSON writes it, for error messages: control characters are escaped and
// invalid UTF-8 is replaced, so a hostile name cannot garble the message.
std::string quoted(std::string_view text);

// A single path component: not empty, not "." or "..", no "/" and no NUL.
bool is_plain_name(std::string_view name);

}
