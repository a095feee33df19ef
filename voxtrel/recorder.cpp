/*
 * Captures the default microphone through PortAudio and moves the sound across threads into a WAV
 * file. on_audio runs on PortAudio's thread and queues copies; write_loop runs on the recorder's
 * own thread, converts where needed, writes, and prints levels. m_lock guards the queue and the
 * three flags that mark the end, and m_changed wakes whoever waits for them. The caller runs
 * start(), announce() and stop() in that order; stop() waits until both file and device are
 * finished or the deadline passes.
 */
#include "recorder.h"

#include "protocol.h"

#include <alsa/asoundlib.h>
#include <ctime>
#include <jack/jack.h>

namespace voxtrel {

namespace {

std::uint64_t monotonic_ns()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

std::string with_detail(std::string_view text, std::string_view detail)
{
    return std::string(text) + " (" + std::string(detail) + ")";
}

void ignore_alsa_message(const char*, int, const char*, int, const char*, ...) { }
void ignore_jack_message(const char*) { }

// PortAudio probes every ALSA device and a JACK server while it starts, and those libraries print
// dozens of lines about what they did not find. voxtrel's standard error goes to the host's log,
// where only voxtrel's own diagnostics belong.
void quiet_audio_libraries()
{
    snd_lib_error_set_handler(&ignore_alsa_message);
    jack_set_error_function(&ignore_jack_message);
    jack_set_info_function(&ignore_jack_message);
}

// About 32 ms of sound per buffer, whatever the device's rate.
unsigned long frames_per_buffer(double rate)
{
    // The cast cuts off the fraction: 44100 * 0.032 = 1411.2 gives 1411 frames.
    return static_cast<unsigned long>(rate * 0.032);
}

}

// Each early return destroys the half-built recorder, and the destructor releases just what was
// set up by then. That is why m_portaudio_ready is set only once Pa_Initialize has succeeded.
std::expected<std::unique_ptr<Recorder>, std::string> Recorder::start(const std::string& output_path)
{
    std::unique_ptr<Recorder> recorder(new Recorder);
    quiet_audio_libraries();
    if (PaError error = Pa_Initialize(); error != paNoError)
        return std::unexpected(with_detail("cannot create capture input", Pa_GetErrorText(error)));
    recorder->m_portaudio_ready = true;

    PaDeviceIndex device = Pa_GetDefaultInputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (!info)
        return std::unexpected(std::string("no audio input device found"));

    PaStreamParameters input {};
    input.device = device;
    input.channelCount = 1;
    input.sampleFormat = paInt16;
    input.suggestedLatency = info->defaultLowInputLatency;
    // Most devices (and every sound server) deliver 16 kHz mono themselves; the rest are recorded at
    // their own rate as floats and converted here.
    if (Pa_IsFormatSupported(&input, nullptr, WavWriter::sample_rate) != paFormatIsSupported) {
        input.sampleFormat = paFloat32;
        recorder->m_format = SampleFormat::Float32;
        recorder->m_device_rate = info->defaultSampleRate;
        int error = 0;
        recorder->m_resampler = src_new(SRC_SINC_MEDIUM_QUALITY, 1, &error);
        if (!recorder->m_resampler)
            return std::unexpected(with_detail("cannot create capture input", src_strerror(error)));
    }
    // m_format must already match the sample format opened here, since on_audio chooses its cast
    // by it.
    if (PaError error =
            Pa_OpenStream(&recorder->m_stream, &input, nullptr, recorder->m_device_rate,
                          frames_per_buffer(recorder->m_device_rate), paClipOff, &Recorder::on_audio, recorder.get());
        error != paNoError) {
        recorder->m_stream = nullptr;
        return std::unexpected(with_detail("cannot create capture input", Pa_GetErrorText(error)));
    }

    auto writer = WavWriter::create(output_path);
    if (!writer)
        return std::unexpected(with_detail("cannot create WAV writer", writer.error()));
    recorder->m_writer = std::move(*writer);
    // The thread keeps a plain pointer, which stays valid when the unique_ptr is moved out to the
    // caller because the object itself does not move. m_writer is set first, as the thread uses it
    // without a lock.
    recorder->m_writer_thread = std::thread([raw = recorder.get()] { raw->write_loop(); });

    // Set before the stream starts, or on_audio would drop the first buffers.
    recorder->m_accepting = true;
    if (PaError error = Pa_StartStream(recorder->m_stream); error != paNoError) {
        recorder->m_accepting = false;
        return std::unexpected(with_detail("cannot create capture input", Pa_GetErrorText(error)));
    }
    return recorder;
}

// The writer is joined before the resampler is deleted, because finish_file() still drains it, and
// the stream is closed before Pa_Terminate(). After a stop() that returned true the thread is no
// longer joinable and m_stream is null, so those steps are skipped.
Recorder::~Recorder()
{
    m_accepting = false;
    {
        std::lock_guard guard(m_lock);
        m_finishing = true;
    }
    m_changed.notify_all();
    if (m_writer_thread.joinable())
        m_writer_thread.join();
    if (m_stream) {
        Pa_AbortStream(m_stream);
        Pa_CloseStream(m_stream);
    }
    if (m_resampler)
        src_delete(m_resampler);
    if (m_portaudio_ready)
        Pa_Terminate();
}

bool Recorder::stop(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    m_accepting = false;
    {
        std::lock_guard guard(m_lock);
        m_finishing = true;
    }
    m_changed.notify_all();
    // Closing the device waits for it, and a stalled device may never answer: that happens on a
    // thread of its own, so the deadline holds whatever the device does.
    std::thread([this] {
        // m_lock is not held here: closing may wait for a running on_audio, which needs that lock
        // to queue its buffer.
        PaStream* stream = m_stream;
        Pa_AbortStream(stream);
        Pa_CloseStream(stream);
        {
            std::lock_guard guard(m_lock);
            m_stream = nullptr;
            m_device_closed = true;
        }
        m_changed.notify_all();
    }).detach();

    std::unique_lock lock(m_lock);
    bool done = m_changed.wait_until(lock, deadline, [&] { return m_file_done && m_device_closed; });
    lock.unlock();
    if (done)
        m_writer_thread.join();
    return done;
}

// The stream has one channel, so the frame count is also the number of samples. They are copied
// because PortAudio's buffer is valid only during the callback.
int Recorder::on_audio(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                       PaStreamCallbackFlags, void* self_pointer)
{
    auto* self = static_cast<Recorder*>(self_pointer);
    if (!input || frames == 0 || !self->m_accepting.load())
        return paContinue;
    Buffer buffer;
    // Stamped here and not by the writer, so a backlog does not distort the spacing of level
    // reports.
    buffer.captured_ns = monotonic_ns();
    if (self->m_format == SampleFormat::Int16) {
        auto* samples = static_cast<const std::int16_t*>(input);
        buffer.shorts.assign(samples, samples + frames);
    } else {
        auto* samples = static_cast<const float*>(input);
        buffer.floats.assign(samples, samples + frames);
    }
    {
        std::lock_guard guard(self->m_lock);
        self->m_queue.push_back(std::move(buffer));
    }
    self->m_changed.notify_all();
    return paContinue;
}

void Recorder::write_loop()
{
    for (;;) {
        Buffer buffer;
        {
            std::unique_lock lock(m_lock);
            m_changed.wait(lock, [&] { return !m_queue.empty() || m_finishing; });
            // An empty queue at this point means m_finishing is set; while buffers are left, they
            // are written first.
            if (m_queue.empty())
                break;
            buffer = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Outside the lock, so on_audio can queue the next buffer during file work.
        write_buffer(buffer);
    }
    finish_file();
    {
        std::lock_guard guard(m_lock);
        m_file_done = true;
    }
    m_changed.notify_all();
}

void Recorder::write_buffer(const Buffer& buffer)
{
    std::span<const std::byte> bytes;
    if (m_format == SampleFormat::Int16) {
        m_writer->write(std::span<const std::int16_t>(buffer.shorts));
        bytes = std::as_bytes(std::span(buffer.shorts));
    } else {
        // Room for the expected output plus 64 frames: 1411 frames at 44100 Hz make 511 + 64 = 575
        // at 16 kHz. The loop below copes with output that does not fit at once.
        std::vector<float> converted(
            static_cast<std::size_t>(buffer.floats.size() * WavWriter::sample_rate / m_device_rate) + 64);
        SRC_DATA data {};
        data.data_in = buffer.floats.data();
        data.input_frames = static_cast<long>(buffer.floats.size());
        data.src_ratio = WavWriter::sample_rate / m_device_rate;
        while (data.input_frames > 0) {
            data.data_out = converted.data();
            data.output_frames = static_cast<long>(converted.size());
            if (src_process(m_resampler, &data) != 0)
                break;
            m_writer->write(std::span<const float>(converted.data(), static_cast<std::size_t>(data.output_frames_gen)));
            data.data_in += data.input_frames_used;
            data.input_frames -= data.input_frames_used;
            // Without progress on either side the loop would never end.
            if (data.input_frames_used == 0 && data.output_frames_gen == 0)
                break;
        }
        bytes = std::as_bytes(std::span(buffer.floats));
    }
    // Levels start after the "recording" line and stop with the recording: the last line voxtrel
    // prints is the stop status.
    if (!m_accepting || !m_announced)
        return;
    // Measures the device's own samples, not the converted ones. The meter is asked only past the
    // check above, so the first buffer after the announcement reports at once. Only the writer
    // thread uses the meter, hence no lock.
    if (auto level = m_meter.on_buffer(bytes, m_format, buffer.captured_ns))
        print_line(level_line(*level));
}

void Recorder::announce()
{
    print_line(recording_line);
    // Set after the line is printed, since the writer thread may print levels as soon as it sees
    // the flag.
    m_announced = true;
}

void Recorder::finish_file()
{
    if (m_resampler) {
        // What the converter still holds belongs to the end of the recording.
        std::vector<float> tail(4096);
        SRC_DATA data {};
        // No new input is given; this makes the converter release its remaining frames, up to 4096
        // per call, until a call yields none.
        data.end_of_input = 1;
        data.src_ratio = WavWriter::sample_rate / m_device_rate;
        for (;;) {
            data.data_out = tail.data();
            data.output_frames = static_cast<long>(tail.size());
            if (src_process(m_resampler, &data) != 0 || data.output_frames_gen == 0)
                break;
            m_writer->write(std::span<const float>(tail.data(), static_cast<std::size_t>(data.output_frames_gen)));
        }
    }
    if (m_writer)
        m_writer->finish();
}

}
