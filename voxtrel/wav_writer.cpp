#include "wav_writer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>
#include <utility>

namespace voxtrel {

std::expected<WavWriter, std::string> WavWriter::create(const std::string& path)
{
    ::unlink(path.c_str()); // errors do not matter: opening reports what is wrong with the path
    // A recording is the user's speech: readable by the user only, and never written through a link.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(std::string(std::strerror(errno)));
    SF_INFO info {};
    info.samplerate = sample_rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // The descriptor is the writer's from here on, closed by sf_close (or by a failed open itself).
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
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
