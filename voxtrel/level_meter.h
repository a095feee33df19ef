#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace voxtrel {

// How the bytes of one captured buffer are to be read.
enum class SampleFormat {
    Int16, // signed 16-bit integers, native byte order
    Float32, // 32-bit floats in -1..1
};

// The loudness of one buffer on a 0..1 scale: its rms times 80, capped at 1, so that normal speech
// (an rms of about 0.0125 and more) fills the meter. A buffer too short to hold one sample is 0.
float buffer_level(std::span<const std::byte> data, SampleFormat format);

// The level as reported: rounded to two decimals, halves away from zero.
double rounded_level(float level);

// The compact JSON line for a level, e.g. {"level":0.42}.
std::string level_line(double level);

// Decides which buffers report a level: the first always, later ones only when more than 100 ms
// have passed since the last report (exactly 100 ms is not enough).
class LevelMeter {
public:
    static constexpr std::uint64_t report_interval_ns = 100'000'000;

    // The rounded level to report for a buffer captured at `now_ns` (a monotonic clock), or nothing.
    std::optional<double> on_buffer(std::span<const std::byte> data, SampleFormat format, std::uint64_t now_ns);

private:
    std::optional<std::uint64_t> m_last_report_ns;
};

}
