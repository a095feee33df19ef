/*
 * Checks how a LevelMeter turns raw sample bytes into a level from 0 to 1, when it reports one,
 * and how levels are rounded and printed as JSON. The helpers build byte buffers that go to
 * on_buffer with a format and a time in nanoseconds; the optional that comes back is empty when
 * there is nothing to report. A meter remembers its last report, so the timing tests feed one
 * meter rising times.
 */
#include "level_meter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace voxtrel;

namespace {

std::vector<std::byte> floats(std::size_t count, float value)
{
    std::vector<float> samples(count, value);
    // Alternating signs: the level is about energy, not about the sign of a sample.
    for (std::size_t i = 1; i < count; i += 2)
        samples[i] = -value;
    std::vector<std::byte> bytes(count * 4);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

std::vector<std::byte> shorts(std::size_t count, std::int16_t value)
{
    std::vector<std::int16_t> samples(count, value);
    // Negating -32768 gives 32768 as an int, and the cast wraps it back to -32768, so the
    // full-scale buffer holds one repeated value instead of alternating signs.
    for (std::size_t i = 1; i < count; i += 2)
        samples[i] = static_cast<std::int16_t>(-value);
    std::vector<std::byte> bytes(count * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// The bytes are non-zero, so a level of 0 comes from the lack of a whole sample, not from silent
// data.
std::vector<std::byte> raw(std::size_t size)
{
    return std::vector<std::byte>(size, std::byte { 0x7f });
}

}

TEST(LevelMeter, ReportedLevelOfABuffer)
{
    struct Case {
        const char* name;
        std::vector<std::byte> data;
        SampleFormat format;
        // Expected result: rms / 0.0125, capped at 1 and rounded to two decimals, so 0.0036 /
        // 0.0125 = 0.288 gives 0.29.
        double level;
    } cases[] = {
        { "float silence", floats(512, 0.0f), SampleFormat::Float32, 0.0 },
        { "float rms 0.0125 fills the meter", floats(512, 0.0125f), SampleFormat::Float32, 1.0 },
        { "float rms 0.005", floats(512, 0.005f), SampleFormat::Float32, 0.4 },
        { "float above the cap", floats(512, 0.9f), SampleFormat::Float32, 1.0 },
        { "float rms 0.0036 rounds to 0.29", floats(512, 0.0036f), SampleFormat::Float32, 0.29 },
        { "float buffer under 4 bytes", raw(3), SampleFormat::Float32, 0.0 },
        { "int16 silence", shorts(512, 0), SampleFormat::Int16, 0.0 },
        // 410 / 32768 = 0.01251, 164 / 32768 = 0.005005
        { "int16 rms 0.0125", shorts(512, 410), SampleFormat::Int16, 1.0 },
        { "int16 rms 0.005", shorts(512, 164), SampleFormat::Int16, 0.4 },
        { "int16 full scale", shorts(512, -32768), SampleFormat::Int16, 1.0 },
        { "int16 buffer of 1 byte", raw(1), SampleFormat::Int16, 0.0 },
        // The odd last byte of an int16 buffer is not a sample.
        { "int16 odd length", shorts(2, 164), SampleFormat::Int16, 0.4 },
    };
    for (const auto& c : cases) {
        // Each case needs a new meter: all use time 1, and a reused one would hold back every
        // report after the first.
        LevelMeter meter;
        auto level = meter.on_buffer(c.data, c.format, 1);
        ASSERT_TRUE(level.has_value()) << c.name;
        EXPECT_DOUBLE_EQ(*level, c.level) << c.name;
    }
}

TEST(LevelMeter, HalvesRoundAwayFromZero)
{
    // 0.125 is exact in binary, so this is a true half: 12.5 hundredths become 13, where rounding
    // to even would give 12.
    EXPECT_DOUBLE_EQ(rounded_level(0.125f), 0.13);
    EXPECT_DOUBLE_EQ(rounded_level(0.375f), 0.38);
    EXPECT_DOUBLE_EQ(rounded_level(0.994f), 0.99);
    EXPECT_DOUBLE_EQ(rounded_level(0.995f), 1.0);
}

TEST(LevelMeter, LinesAreCompactJsonWithAtMostTwoDecimals)
{
    EXPECT_EQ(level_line(0.0), R"({"level":0})");
    EXPECT_EQ(level_line(1.0), R"({"level":1})");
    EXPECT_EQ(level_line(0.4), R"({"level":0.4})");
    EXPECT_EQ(level_line(rounded_level(0.4249f)), R"({"level":0.42})");
    EXPECT_EQ(level_line(rounded_level(0.07f)), R"({"level":0.07})");
}

TEST(LevelMeter, ReportsTheFirstBufferThenOnlyAfterMoreThan100Ms)
{
    const auto quiet = shorts(64, 0);
    const std::uint64_t ms = 1'000'000;
    LevelMeter meter;
    // The first buffer reports even at the very start of the clock.
    EXPECT_TRUE(meter.on_buffer(quiet, SampleFormat::Int16, 0).has_value());
    EXPECT_FALSE(meter.on_buffer(quiet, SampleFormat::Int16, 50 * ms).has_value());
    EXPECT_FALSE(meter.on_buffer(quiet, SampleFormat::Int16, 100 * ms).has_value()) << "exactly 100 ms is not enough";
    // Held-back buffers must not restart the interval, or this one would come only 1 ns after the
    // last. This report does restart it, so 150 ms is too early.
    EXPECT_TRUE(meter.on_buffer(quiet, SampleFormat::Int16, 100 * ms + 1).has_value());
    EXPECT_FALSE(meter.on_buffer(quiet, SampleFormat::Int16, 150 * ms).has_value());
    EXPECT_TRUE(meter.on_buffer(quiet, SampleFormat::Int16, 250 * ms).has_value());
}

TEST(LevelMeter, AnEmptyBufferPrintsNothingButCountsAsAReport)
{
    LevelMeter meter;
    EXPECT_FALSE(meter.on_buffer({}, SampleFormat::Int16, 0).has_value());
    EXPECT_FALSE(meter.on_buffer(shorts(4, 100), SampleFormat::Int16, 50'000'000).has_value());
}
