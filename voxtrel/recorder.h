#pragma once

#include "level_meter.h"
#include "wav_writer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <portaudio.h>
#include <samplerate.h>

namespace voxtrel {

// Records the default audio input device into a WAV file and prints a level line at most every
// 100 ms. PortAudio delivers buffers on its own callback thread, which only queues them; a writer
// thread of the recorder writes them to the file and measures them. So file work never holds up
// the device, and a stalled device never holds up a stop.
class Recorder {
public:
    // Errors are the diagnostic texts (without the "ERROR: " prefix).
    static std::expected<std::unique_ptr<Recorder>, std::string> start(const std::string& output_path);

    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    // Only after stop() returned true; a recorder whose stop timed out is left to the process's exit.
    ~Recorder();

    // Prints the "recording" line; level lines follow only after it, so the host always reads the
    // status first although the device may deliver its first buffer before start() has returned.
    void announce();

    // Stops capturing, writes what was captured and finishes the file, then closes the device.
    // Returns false when that has not ended within `timeout` (the file may then be incomplete).
    bool stop(std::chrono::milliseconds timeout);

private:
    // One buffer as the device delivered it: 16-bit samples, or floats when resampling.
    struct Buffer {
        std::vector<std::int16_t> shorts;
        std::vector<float> floats;
        std::uint64_t captured_ns = 0;
    };

    Recorder() = default;
    static int on_audio(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                        PaStreamCallbackFlags flags, void* self);
    void write_loop();
    void write_buffer(const Buffer& buffer);
    void finish_file();

    SampleFormat m_format = SampleFormat::Int16;
    double m_device_rate = WavWriter::sample_rate;
    PaStream* m_stream = nullptr;
    SRC_STATE* m_resampler = nullptr; // only when the device cannot deliver 16 kHz
    std::optional<WavWriter> m_writer;
    bool m_portaudio_ready = false;
    LevelMeter m_meter;

    std::atomic<bool> m_accepting { false };
    std::atomic<bool> m_announced { false };
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Buffer> m_queue;
    bool m_finishing = false;
    bool m_file_done = false;
    bool m_device_closed = false;
    std::thread m_writer_thread;
};

}
