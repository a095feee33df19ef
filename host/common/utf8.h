#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace bw::utf8 {

// Length of the longest prefix of `bytes` that is well-formed UTF-8 (no overlongs, no surrogates,
// nothing above U+10FFFF).
std::size_t valid_prefix_length(std::span<const unsigned char> bytes);

inline bool is_valid(std::span<const unsigned char> bytes)
{
    return valid_prefix_length(bytes) == bytes.size();
}
bool is_valid(std::string_view text);

// Decodes with replacement: every maximal ill-formed subsequence becomes U+FFFD, as browsers do.
std::string decode_lossy(std::span<const unsigned char> bytes);

}
