#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

typedef struct sf_private_tag SNDFILE;

namespace voxtrel {

// The recording file: WAVE, 16 kHz, mono, 16-bit signed little-endian PCM. The one owner of the
// libsndfile handle; finish() (or the destructor) writes the final header sizes.
class WavWriter {
public:
    static constexpr int sample_rate = 16000;

    // Replaces any file at `path` (it is deleted first, so the recording never appends to old data).
    static std::expected<WavWriter, std::string> create(const std::string& path);

    WavWriter(WavWriter&& other) noexcept;
    WavWriter& operator=(WavWriter&& other) noexcept;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter();

    void write(std::span<const std::int16_t> samples);
    // Floats in -1..1, converted to 16-bit with clipping.
    void write(std::span<const float> samples);
    void finish();

private:
    explicit WavWriter(SNDFILE* file)
        : m_file(file)
    {
    }
    SNDFILE* m_file = nullptr;
};

}
