#pragma once

#include "common/child_process.h"
#include "common/guarded.h"
#include "core/command_table.h"
#include "core/host_interfaces.h"
#include "speech/recording_files.h"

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
    // Where recordings are written, each in a private file of its own (recording_files.h).
    RecordingPlaces recordings;
    Transcribers transcribers;
    // Receives each line voxtrel writes on standard error, as "[voxtrel] <line>\n".
    std::function<void(std::string_view)> log;
    // How long a stop waits for voxtrel to exit after "stop" before killing it. voxtrel itself
    // exits within about 2 seconds; a capture program that hangs must not hold the lock for ever.
    std::chrono::milliseconds exit_grace = std::chrono::seconds(8);
};

// The voice recording of the whole host (one per process). One recording runs at a time; each has
// its own file and language, which belong to the stop that ends it: a recording started while an
// earlier one is still being stopped or transcribed never touches that one's file.
class VoiceManager {
public:
    VoiceManager(EventSink& events, VoiceOptions options);
    VoiceManager(const VoiceManager&) = delete;
    VoiceManager& operator=(const VoiceManager&) = delete;
    // Kills a running voxtrel and waits for its reader threads.
    ~VoiceManager();

    // Starts voxtrel on a new recording file; a recording that is still running is killed first and
    // its file deleted. `lang` is reduced to its part before "-" (de-DE records as "de"). Never waits
    // for a stop that is under way, so it may run on the main thread.
    std::expected<void, std::string> start(const std::string& lang);

    // Takes the running recording, stops its voxtrel and waits for it, sends "voice-status" "stopped"
    // and "transcribing", and transcribes that recording's file on a thread of its own, which deletes
    // the file afterwards. Without a running recording it answers "no recording found" (after
    // "stopped"). Blocks the calling thread until the text is there: run it off the main thread.
    Transcript stop(const std::optional<std::string>& provider, const std::optional<std::string>& api_key,
                    const std::optional<std::string>& model);

private:
    // The running voxtrel, shared with its output reader, which may signal it only while it has not
    // been waited for (after that its pid may belong to another process).
    struct Capture {
        Capture(ChildProcess started, std::filesystem::path recording, std::string spoken)
            : process(std::move(started))
            , wav(std::move(recording))
            , language(std::move(spoken))
        {
        }
        std::mutex lock; // guards `process`
        ChildProcess process;
        const std::filesystem::path wav;
        const std::string language;
    };
    struct Reader {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    // Kills a recording that gives way without a transcript and deletes its file.
    static void discard(Capture& capture);
    void start_readers(const std::shared_ptr<Capture>& capture, UniqueFd output, UniqueFd errors);
    void join_finished_readers(bool all);

    EventSink& m_events;
    VoiceOptions m_options;
    RecordingFiles m_files;
    // The running recording, until a stop takes it out (the stop then owns it) or a start replaces it.
    Guarded<std::shared_ptr<Capture>> m_capture_process;
    std::mutex m_readers_lock;
    std::vector<Reader> m_readers;
};

// start_voice_recognition and stop_voice_recognition (async).
void register_voice_commands(CommandTable& table, VoiceManager& voice);

}
