#include "app/host_commands.h"

#include "common/atomic_file.h"
#include "common/user_home.h"
#include "core/app_commands.h"
#include "core/windows.h"
#include "pty/process_folder.h"
#include "session/agent_sessions.h"
#include "session/session_commands.h"
#include "session/session_file.h"
#include "session/session_store.h"
#include "speech/locate.h"
#include "speech/model_store.h"
#include "speech/speech_commands.h"
#include "speech/voice_manager.h"
#include "storage/app_settings.h"
#include "storage/page_settings.h"
#include "storage/project_data.h"
#include "storage/secret_store.h"
#include "storage/storage_commands.h"
#include "terminal/terminal_manager.h"
#include "tools/external_tools.h"

#include <chrono>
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

// How long the end of the app waits for the last save of the workspace.
constexpr std::chrono::seconds last_session_save_limit { 3 };

session::StoreOptions session_options(terminal::TerminalManager& terminals)
{
    auto file = session::session_file_path();
    if (!file)
        std::fprintf(stderr, "[session] the workspace is not saved: %s\n", file.error().c_str());
    return {
        .file = file.value_or(std::filesystem::path()),
        .settings =
            [] {
                return session::RestoreSettings { .terminals = storage::stored_flag("restoreTerminals", true),
                                                  .output = storage::stored_flag("restoreOutput", true) };
            },
        .live_terminals =
            [&terminals] {
                std::vector<session::LiveTerminal> live;
                auto facts = terminals.shell_facts();
                if (!facts)
                    return live;
                for (auto& each : *facts)
                    live.push_back({ .id = std::move(each.id),
                                     .shell = each.shell,
                                     .foreground = each.foreground,
                                     .program = std::move(each.program) });
                return live;
            },
        .folder_of = {},
        .find_agent_session = [](const session::LiveTerminal& live,
                                 const std::set<std::string, std::less<>>& taken) -> std::optional<std::string> {
            auto folder = pty::process_folder(live.foreground);
            auto started = pty::process_start_time(live.foreground);
            if (!folder || !started)
                return std::nullopt;
            return session::find_claude_conversation(session::claude_projects_folder(), *folder, *started, taken);
        },
        .is_folder = {},
        .home = user_home(),
    };
}

class AllCommands final : public HostCommands, public WindowObserver {
public:
    AllCommands(EventSink& events, WindowHost& windows)
        : m_terminals(terminal::TerminalOptions { .events = &events })
        , m_session(session_options(m_terminals))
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
        // Quitting ends the process at once; the workspace is saved first.
        register_app_commands(m_table, [this] { (void)m_session.flush(last_session_save_limit); });
        m_windows.register_commands(m_table);
        session::register_session_commands(m_table, m_session, windows);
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
    WindowObserver& window_observer() override { return *this; }

    void window_geometry_changed(std::string_view label, const WindowGeometry& geometry) override
    {
        m_session.window_geometry_changed(label, geometry);
    }
    void window_closed(std::string_view label, bool last) override { m_session.window_closed(label, last); }

    void stop() override
    {
        m_secrets->close();
        speech::cancel_downloads();
        m_session.stop(last_session_save_limit);
    }

private:
    // Members end in reverse order: the table's handlers go first, then what they refer to.
    terminal::TerminalManager m_terminals;
    // Reads the terminals from a thread of its own, so it ends before them.
    session::SessionStore m_session;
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
