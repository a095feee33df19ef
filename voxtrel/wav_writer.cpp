#include "wav_writer.h"

#include <sndfile.h>
#include <unistd.h>
#include <utility>

namespace voxtrel {

std::expected<WavWriter, std::string> WavWriter::create(const std::string& path)
{
    ::unlink(path.c_str()); // errors do not matter: opening reports what is wrong with the path
    SF_INFO info {};
    info.samplerate = sample_rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return std::unexpected(std::string(sf_strerror(nullptr)));
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return WavWriter(file);
}

WavWriter::WavWriter(WavWriter&& other) noexcept
    : m_file(std::exchange(other.m_file, nullptr))
{
}

WavWriter& WavWriter::operator=(WavWriter&& other) noexcept
{
    if (this != &other) {
        finish();
        m_file = std::exchange(other.m_file, nullptr);
    }
    return *this;
}

WavWriter::~WavWriter()
{
    finish();
}

void WavWriter::write(std::span<const std::int16_t> samples)
{
    if (m_file && !samples.empty())
        sf_write_short(m_file, samples.data(), static_cast<sf_count_t>(samples.size()));
}

void WavWriter::write(std::span<const float> samples)
{
    if (m_file && !samples.empty())
        sf_write_float(m_file, samples.data(), static_cast<sf_count_t>(samples.size()));
}

void WavWriter::finish()
{
    if (m_file)
        sf_close(std::exchange(m_file, nullptr));
}

}
