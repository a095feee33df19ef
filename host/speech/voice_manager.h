#pragma once

#include "common/child_process.h"
#include "common/guarded.h"
#include "core/command_table.h"
#include "core/host_interfaces.h"

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bw::speech {

using Transcript = std::expected<std::string, std::string>;

// The two transcribers a stop chooses from: local whisper-cli (wav, language, model or none) and
// the OpenAI service (wav, language, API key).
struct Transcribers {
    std::function<Transcript(const std::string& wav, const std::string& language,
                             const std::optional<std::string>& model)>
        local;
    std::function<Transcript(const std::string& wav, const std::string& language, const std::string& key)> cloud;
};

struct VoiceOptions {
    // The running host's executable; voxtrel is looked for beside it (then in the development layout).
    std::filesystem::path executable;
    // Where every recording is written: "brindlewick_voice.wav" in the temporary folder.
    std::filesystem::path recording_path;
    Transcribers transcribers;
    // Receives each line voxtrel writes on standard error, as "[voxtrel] <line>\n".
    std::function<void(std::string_view)> log;
    // How long a stop waits for voxtrel to exit after "stop" before killing it. voxtrel itself
    // exits within about 2 seconds; a capture program that hangs must not hold the lock for ever.
    std::chrono::milliseconds exit_grace = std::chrono::seconds(8);
};

// The voice recording of the whole host (one per process): the running voxtrel, the path of the last
// recording and its language, each behind its own lock, never two held at a time.
class VoiceManager {
public:
    VoiceManager(EventSink& events, VoiceOptions options);
    VoiceManager(const VoiceManager&) = delete;
    VoiceManager& operator=(const VoiceManager&) = delete;
    // Kills a running voxtrel and waits for its reader threads.
    ~VoiceManager();

    // Starts voxtrel on the recording path; a recording that is still running is killed first.
    // `lang` is reduced to its part before "-" (de-DE records as "de").
    std::expected<void, std::string> start(const std::string& lang);

    // Stops voxtrel and waits for it, sends "voice-status" "stopped" and "transcribing", and
    // transcribes the recording on a thread of its own, which deletes the file afterwards. Blocks
    // the calling thread until the text is there: run it off the main thread.
    Transcript stop(const std::optional<std::string>& provider, const std::optional<std::string>& api_key,
                    const std::optional<std::string>& model);

private:
    // The running voxtrel, shared with its output reader, which may signal it only while it has not
    // been waited for (after that its pid may belong to another process).
    struct Capture {
        explicit Capture(ChildProcess started)
            : process(std::move(started))
        {
        }
        std::mutex lock;
        ChildProcess process;
    };
    struct Reader {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void start_readers(const std::shared_ptr<Capture>& capture, UniqueFd output, UniqueFd errors);
    void join_finished_readers(bool all);

    EventSink& m_events;
    VoiceOptions m_options;
    Guarded<std::shared_ptr<Capture>> m_capture_process;
    Guarded<std::optional<std::string>> m_recording_path;
    Guarded<std::string> m_language { "en" };
    std::mutex m_readers_lock;
    std::vector<Reader> m_readers;
};

// The path every recording uses.
std::filesystem::path default_recording_path();

// start_voice_recognition and stop_voice_recognition (async).
void register_voice_commands(CommandTable& table, VoiceManager& voice);

}
