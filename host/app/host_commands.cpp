#include "app/host_commands.h"

#include "common/atomic_file.h"
#include "core/app_commands.h"
#include "core/windows.h"
#include "speech/locate.h"
#include "speech/model_store.h"
#include "speech/speech_commands.h"
#include "speech/voice_manager.h"
#include "storage/app_settings.h"
#include "storage/project_data.h"
#include "storage/secret_store.h"
#include "storage/storage_commands.h"
#include "terminal/terminal_manager.h"
#include "tools/external_tools.h"

#include <cstdio>

namespace bw {

namespace {

// The addresses of the transcription service and the model repository are read from the settings
// file each time they are used, so a changed setting applies at once.
speech::SpeechSettings current_speech_settings()
{
    std::string text;
    // Through the safe reader: a settings.json that is a FIFO or a huge file must not stall a stop.
    if (auto path = storage::app_settings_path())
        text = read_whole_file(*path).value_or("");
    return speech::speech_settings_from(text);
}

class AllCommands final : public HostCommands {
public:
    AllCommands(EventSink& events, WindowHost& windows)
        : m_terminals(terminal::TerminalOptions { .events = &events })
        , m_windows(windows, events)
        , m_secrets(storage::create_platform_secret_store())
        , m_executable(speech::current_executable().value_or(std::filesystem::path()))
        , m_voice(events, {
                              .executable = m_executable,
                              .recordings = speech::default_recording_places(),
                              .transcribers = speech::make_transcribers(m_executable, current_speech_settings),
                              .log = {},
                          })
    {
        terminal::register_terminal_commands(m_table, m_terminals);
        register_app_commands(m_table);
        m_windows.register_commands(m_table);
        // Without a watcher (inotify unavailable) outside edits still reach a window at its next load.
        auto watcher = storage::create_project_data_watcher(events);
        if (watcher)
            m_project_watcher = std::move(*watcher);
        else
            std::fprintf(stderr, "[Storage] project data files are not watched: %s\n", watcher.error().c_str());
        storage::register_project_data_commands(m_table, events, m_project_watcher.get());
        storage::register_storage_commands(m_table, *m_secrets);
        tools::register_tool_commands(m_table);
        speech::register_voice_commands(m_table, m_voice);
        speech::register_model_commands(m_table, events, current_speech_settings);
    }

    const CommandTable& table() const override { return m_table; }

    void stop() override
    {
        m_secrets->close();
        speech::cancel_downloads();
    }

private:
    // Members end in reverse order: the table's handlers go first, then what they refer to.
    terminal::TerminalManager m_terminals;
    WindowCommands m_windows;
    std::unique_ptr<FileWatcher> m_project_watcher;
    std::unique_ptr<storage::SecretStore> m_secrets;
    std::filesystem::path m_executable;
    speech::VoiceManager m_voice;
    CommandTable m_table;
};

}

std::unique_ptr<HostCommands> HostCommands::create(EventSink& events, WindowHost& windows)
{
    return std::make_unique<AllCommands>(events, windows);
}

}
