#include "speech/voice_manager.h"

#include "common/utf8.h"
#include "speech/locate.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <future>
#include <pthread.h>
#include <unistd.h>
#include <utility>

namespace bw::speech {

namespace fs = std::filesystem;

namespace {

std::string_view trim(std::string_view text)
{
    constexpr std::string_view blanks = " \t\n\r\v\f";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Calls `on_line` for every line read from `fd` until the end of the stream or a read error. A last
// line without "\n" counts too.
template <typename OnLine> void read_lines(int fd, OnLine on_line)
{
    std::string pending;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
            on_line(std::string_view(pending).substr(start, end - start));
        pending.erase(0, start);
    }
    if (!pending.empty())
        on_line(std::string_view(pending));
}

// Writes to a pipe whose reader may be gone without the process receiving SIGPIPE, whatever the
// process-wide disposition is (the host's is set by GLib, a test's is the default).
void write_without_sigpipe(int fd, std::string_view bytes)
{
    sigset_t pipe_signal, previous;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    bool broken = false;
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            broken = errno == EPIPE;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (broken && !sigismember(&previous, SIGPIPE)) {
        // Take the SIGPIPE this thread just raised before unblocking it again.
        timespec no_wait {};
        while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) { }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void default_log(std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}

VoiceManager::VoiceManager(EventSink& events, VoiceOptions options)
    : m_events(events)
    , m_options(std::move(options))
    , m_files(m_options.recordings)
{
    if (!m_options.log)
        m_options.log = default_log;
}

VoiceManager::~VoiceManager()
{
    (void)m_capture_process.with([](std::shared_ptr<Capture>& capture) {
        if (capture)
            discard(*capture);
        capture.reset();
    });
    join_finished_readers(true);
}

void VoiceManager::discard(Capture& capture)
{
    {
        std::lock_guard guard(capture.lock);
        (void)capture.process.send_signal(SIGKILL);
        std::move(capture.process).detach_and_reap();
    }
    std::error_code ignored;
    fs::remove(capture.wav, ignored);
}

std::expected<void, std::string> VoiceManager::start(const std::string& lang)
{
    std::string language = lang.substr(0, lang.find('-'));

    // A recording that is still running (perhaps started in another window) gives way without a
    // transcript. It is reaped in the background; its readers end with its pipes. A recording whose
    // stop is under way is no longer here: that stop owns it, and nothing here waits for it.
    auto replaced =
        m_capture_process.with([](std::shared_ptr<Capture>& capture) { return std::exchange(capture, {}); });
    if (!replaced)
        return std::unexpected(replaced.error());
    if (*replaced)
        discard(**replaced);
    join_finished_readers(false);

    auto voxtrel = find_voxtrel(m_options.executable);
    if (!voxtrel)
        return std::unexpected(voxtrel.error());
    auto wav = m_files.create();
    if (!wav)
        return std::unexpected(wav.error());
    auto child = ChildProcess::spawn({
        .program = voxtrel->string(),
        .arguments = { wav->string() },
        .stdin_stream = ChildStream::Pipe,
        .stdout_stream = ChildStream::Pipe,
        .stderr_stream = ChildStream::Pipe,
    });
    std::error_code ignored;
    if (!child) {
        fs::remove(*wav, ignored);
        return std::unexpected("Failed to spawn voxtrel: " + child.error());
    }
    if (!child->stdout_pipe() || !child->stderr_pipe()) {
        fs::remove(*wav, ignored);
        return std::unexpected(std::string(!child->stdout_pipe() ? "no stdout" : "no stderr"));
    }

    UniqueFd output = std::move(child->stdout_pipe());
    UniqueFd errors = std::move(child->stderr_pipe());
    auto capture = std::make_shared<Capture>(std::move(*child), *wav, language);
    auto previous =
        m_capture_process.with([&](std::shared_ptr<Capture>& value) { return std::exchange(value, capture); });
    if (!previous) {
        discard(*capture);
        return std::unexpected(previous.error());
    }
    if (*previous)
        discard(**previous); // another start got in between; its recording gives way as well
    start_readers(capture, std::move(output), std::move(errors));
    return {};
}

void VoiceManager::start_readers(const std::shared_ptr<Capture>& capture, UniqueFd output, UniqueFd errors)
{
    auto errors_done = std::make_shared<std::atomic<bool>>(false);
    std::thread error_reader([this, fd = std::move(errors), errors_done] {
        read_lines(fd.get(), [&](std::string_view line) {
            if (utf8::is_valid(line))
                m_options.log("[voxtrel] " + std::string(line) + "\n");
        });
        *errors_done = true;
    });

    auto output_done = std::make_shared<std::atomic<bool>>(false);
    std::thread output_reader([this, fd = std::move(output), capture, output_done] {
        read_lines(fd.get(), [&](std::string_view line) {
            std::string_view text = trim(line);
            if (!text.empty() && utf8::is_valid(text))
                m_events.emit_all("voice-transcript", text);
        });
        // A capture program whose output has ended must not go on recording. The signal goes only to
        // a process that has not been waited for: after that, its pid may be someone else's.
        {
            std::lock_guard guard(capture->lock);
            (void)capture->process.send_signal(SIGTERM);
        }
        *output_done = true;
    });

    std::lock_guard guard(m_readers_lock);
    m_readers.push_back({ std::move(error_reader), errors_done });
    m_readers.push_back({ std::move(output_reader), output_done });
}

void VoiceManager::join_finished_readers(bool all)
{
    std::vector<Reader> finished;
    {
        std::lock_guard guard(m_readers_lock);
        for (auto it = m_readers.begin(); it != m_readers.end();) {
            if (all || *it->done) {
                finished.push_back(std::move(*it));
                it = m_readers.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& reader : finished)
        reader.thread.join();
}

Transcript VoiceManager::stop(const std::optional<std::string>& provider, const std::optional<std::string>& api_key,
                              const std::optional<std::string>& model)
{
    // The recording is taken out at once: a start issued while this stop waits for voxtrel below
    // begins a recording of its own instead of waiting for this one.
    auto taken = m_capture_process.with([](std::shared_ptr<Capture>& capture) { return std::exchange(capture, {}); });
    if (!taken)
        return std::unexpected(taken.error());
    std::shared_ptr<Capture> capture = std::move(*taken);
    if (capture) {
        {
            std::lock_guard guard(capture->lock);
            if (UniqueFd& input = capture->process.stdin_pipe()) {
                write_without_sigpipe(input.get(), "stop\n");
                input.reset();
            }
        }
        auto deadline = std::chrono::steady_clock::now() + m_options.exit_grace;
        for (;;) {
            {
                std::lock_guard guard(capture->lock);
                auto status = capture->process.try_wait();
                if (!status || *status)
                    break; // ended (or already waited for by someone else)
                if (std::chrono::steady_clock::now() >= deadline) {
                    std::fprintf(stderr, "[Voice] voxtrel did not stop in time; killing it\n");
                    (void)capture->process.send_signal(SIGKILL);
                    (void)capture->process.wait();
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    m_events.emit_all("voice-status", "stopped");
    if (!capture)
        return std::unexpected(std::string("no recording found"));
    m_events.emit_all("voice-status", "transcribing");

    std::string chosen_provider = provider.value_or("openai");
    std::string key = api_key.value_or("");
    std::string wav = capture->wav.string();
    std::function<Transcript()> transcribe;
    if (chosen_provider == "openai" && !key.empty())
        transcribe = [&] { return m_options.transcribers.cloud(wav, capture->language, key); };
    else
        transcribe = [&] { return m_options.transcribers.local(wav, capture->language, model); };

    std::promise<Transcript> channel;
    auto result = channel.get_future();
    // This recording's file, and no other, is deleted when its transcription has ended.
    std::thread worker([&transcribe, &wav, channel = std::move(channel)]() mutable {
        std::optional<Transcript> text;
        try {
            text = transcribe();
        } catch (...) {
            // The promise breaks below; the caller reports it.
        }
        std::error_code ignored;
        fs::remove(wav, ignored);
        if (text)
            channel.set_value(std::move(*text));
    });
    try {
        Transcript text = result.get();
        worker.join();
        return text;
    } catch (const std::future_error& error) {
        worker.join();
        return std::unexpected("transcribe channel error: " + std::string(error.what()));
    }
}

void register_voice_commands(CommandTable& table, VoiceManager& voice)
{
    table.add<std::string>("start_voice_recognition", Runs::Sync, { "lang" },
                           [&voice](std::string lang) { return voice.start(lang); });
    table.add<std::optional<std::string>, std::optional<std::string>, std::optional<std::string>>(
        "stop_voice_recognition", Runs::Async, { "whisperProvider", "whisperApiKey", "whisperModel" },
        [&voice](std::optional<std::string> provider, std::optional<std::string> key,
                 std::optional<std::string> model) { return voice.stop(provider, key, model); });
}

}
