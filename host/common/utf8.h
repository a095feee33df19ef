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
std::string decode_lossy(std::string_view text);

// How many bytes at the end of `bytes` (0 to 3) are the beginning of a character that was cut off:
// a lead byte and the continuation bytes it allows, fewer than it announces. Whatever comes before
// them does not matter.
std::size_t cut_tail_length(std::span<const unsigned char> bytes);

}
