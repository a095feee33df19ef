/*
 * Checks how the UTF-8 code measures the well-formed start of some bytes, and how it decodes them
 * with U+FFFD in place of what is ill-formed.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

using namespace bw;

namespace {
std::span<const unsigned char> bytes(std::string_view s)
{
    // The span only borrows the characters; the literals used in these tests outlive it.
    return { reinterpret_cast<const unsigned char*>(s.data()), s.size() };
}
}

TEST(Utf8, ValidPrefixLength)
{
    struct Case {
        std::string_view input;
        std::size_t prefix;
    } cases[] = {
        { "", 0 },
        { "abc", 3 },
        { "a\xC3\xA4", 3 }, // ä
        { "a\xC3", 1 }, // ä cut after its lead byte
        { "\xE2\x82\xAC", 3 }, // €
        { "\xE2\x82", 0 }, // € cut
        { "\xF0\x9F\x98\x80", 4 }, // 😀
        { "x\xF0\x9F\x98", 1 }, // 😀 cut
        { "a\xFF"
          "b",
          1 }, // stray byte
        { "\xC0\xAF", 0 }, // overlong
        { "\xED\xA0\x80", 0 }, // surrogate
        { "\xF4\x90\x80\x80", 0 }, // above U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8::valid_prefix_length(bytes(c.input)), c.prefix)
            << ::testing::PrintToString(std::string(c.input));
}

TEST(Utf8, DecodeLossyReplacesEachMaximalInvalidSubsequence)
{
    // The literal is split because a hex escape takes in every hex digit after it, so the b would
    // become part of the escape.
    EXPECT_EQ(utf8::decode_lossy(bytes("a\xFF"
                                       "b")),
              "a\xEF\xBF\xBD"
              "b");
    // A truncated sequence followed by ASCII is one replacement, not one per byte.
    EXPECT_EQ(utf8::decode_lossy(bytes("\xE2\x82"
                                       "x")),
              "\xEF\xBF\xBD"
              "x");
    // C0 can't lead a sequence and AF is then a stray continuation byte, so two bytes give two
    // replacements, while E2 82 above gives one.
    EXPECT_EQ(utf8::decode_lossy(bytes("\xC0\xAF")), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(utf8::decode_lossy(bytes("ok \xE2\x82\xAC")), "ok \xE2\x82\xAC");
}
