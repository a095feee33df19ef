/*
 * Turns a captured buffer into a loudness number and its JSON line. LevelMeter::on_buffer first
 * decides by time whether a report is due, and only then measures and rounds the samples;
 * level_line formats the result. The time of the last report is the only state kept between calls.
 */
#include "level_meter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace voxtrel {

namespace {

template <typename Sample> Sample read_sample(const std::byte* at)
{
    Sample sample;
    std::memcpy(&sample, at, sizeof sample); // buffers need not be aligned
    return sample;
}

}

float buffer_level(std::span<const std::byte> data, SampleFormat format)
{
    double mean = 0;
    if (format == SampleFormat::Float32) {
        std::size_t count = data.size() / 4;
        if (count == 0)
            return 0;
        double sum = 0;
        for (std::size_t i = 0; i < count; ++i) {
            double sample = read_sample<float>(data.data() + 4 * i);
            sum += sample * sample;
        }
        mean = sum / static_cast<double>(count);
    } else {
        std::size_t count = data.size() / 2;
        double sum = 0;
        for (std::size_t i = 0; i < count; ++i) {
            double sample = read_sample<std::int16_t>(data.data() + 2 * i) / 32768.0;
            sum += sample * sample;
        }
        // With no sample the sum is 0 and the divisor 1, so the level is 0 and not NaN.
        mean = sum / static_cast<double>(std::max<std::size_t>(count, 1));
    }
    float rms = std::sqrt(static_cast<float>(mean));
    float level = rms * 80.0f;
    // A float device can deliver garbage; the meter must still print a number.
    if (std::isnan(level))
        return 0;
    return std::min(level, 1.0f);
}

// Rounds in double because level_line prints the shortest text of a double: 0.42f merely widened
// would come out as 0.41999998688697815.
double rounded_level(float level)
{
    return std::round(static_cast<double>(level) * 100.0) / 100.0;
}

std::string level_line(double level)
{
    char number[32];
    auto end = std::to_chars(number, number + sizeof number, level).ptr; // shortest form: 1, 0.4, 0.42
    return "{\"level\":" + std::string(number, end) + "}";
}

std::optional<double> LevelMeter::on_buffer(std::span<const std::byte> data, SampleFormat format, std::uint64_t now_ns)
{
    // The first comparison guards the unsigned subtraction, which would wrap to a huge gap if
    // now_ns were the lower value.
    if (m_last_report_ns && !(now_ns > *m_last_report_ns && now_ns - *m_last_report_ns > report_interval_ns))
        return std::nullopt;
    // Set before the check for data, so an empty buffer uses up the interval too.
    m_last_report_ns = now_ns;
    if (data.empty())
        return std::nullopt;
    return rounded_level(buffer_level(data, format));
}

}
