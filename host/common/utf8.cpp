#include "common/utf8.h"

namespace bw::utf8 {

namespace {

// Length of the well-formed sequence starting at bytes[i], or the length of the maximal ill-formed
// subsequence there as a negative number (at least 1 byte).
long sequence_at(std::span<const unsigned char> bytes, std::size_t i)
{
    unsigned char lead = bytes[i];
    if (lead < 0x80)
        return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return -1;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= bytes.size())
            return -static_cast<long>(k);
        unsigned char b = bytes[i + k];
        unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
        if (b < lo || b > hi)
            return -static_cast<long>(k);
    }
    return static_cast<long>(length);
}

}

std::size_t valid_prefix_length(std::span<const unsigned char> bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        long n = sequence_at(bytes, i);
        if (n < 0)
            break;
        i += static_cast<std::size_t>(n);
    }
    return i;
}

bool is_valid(std::string_view text)
{
    return is_valid(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

std::size_t cut_tail_length(std::span<const unsigned char> bytes)
{
    // A character has at most four bytes, so its lead byte is among the last three when it is cut.
    for (std::size_t length = 1; length <= 3 && length <= bytes.size(); ++length) {
        std::size_t start = bytes.size() - length;
        if (bytes[start] < 0x80)
            return 0;
        if (bytes[start] < 0xC0)
            continue; // a continuation byte: the lead byte is further back
        if (bytes[start] < 0xC2 || bytes[start] > 0xF4)
            return 0; // no character starts with this byte
        // Running out of bytes after `length` allowed ones is the only way to fail at exactly -length.
        return sequence_at(bytes, start) == -static_cast<long>(length) ? length : 0;
    }
    return 0;
}

std::string decode_lossy(std::string_view text)
{
    return decode_lossy(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

std::string decode_lossy(std::span<const unsigned char> bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        long n = sequence_at(bytes, i);
        if (n > 0) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), static_cast<std::size_t>(n));
            i += static_cast<std::size_t>(n);
        } else {
            out += "\xEF\xBF\xBD";
            i += static_cast<std::size_t>(-n);
        }
    }
    return out;
}

}
