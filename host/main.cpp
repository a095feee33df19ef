// The host process: builds the command table from every room and hands it to the desktop shell,
// which opens the main window and runs the event loop until the application ends.
#include "core/app_commands.h"
#include "core/page_policy.h"
#include "core/windows.h"
#include "shell/desktop_shell.h"
#include "speech/locate.h"
#include "speech/speech_commands.h"
#include "speech/voice_manager.h"
#include "storage/app_settings.h"
#include "storage/page_settings.h"
#include "storage/project_data.h"
#include "storage/storage_commands.h"
#include "terminal/terminal_manager.h"
#include "tools/external_tools.h"

#include <cstdio>
#include <fstream>
#include <iterator>

int main(int argc, char** argv)
{
    auto shell = bw::shell::create_desktop_shell(argc, argv);
    // The page may connect to the Ollama server of the settings as they are when it loads.
    shell->set_page_policy([] { return bw::content_security_policy(bw::storage::stored_ollama_url()); });
    bw::terminal::TerminalManager terminals;
    // The addresses of the transcription service and the model repository are read from the
    // settings file each time they are used, so a changed setting applies at once.
    bw::speech::SettingsSource speech_settings = [] {
        std::string text;
        if (auto path = bw::storage::app_settings_path()) {
            std::ifstream file(*path);
            text.assign(std::istreambuf_iterator<char>(file), {});
        }
        return bw::speech::speech_settings_from(text);
    };
    auto executable = bw::speech::current_executable().value_or(std::filesystem::path());
    bw::speech::VoiceManager voice(*shell, {
                                               .executable = executable,
                                               .recording_path = bw::speech::default_recording_path(),
                                               .transcribers = bw::speech::make_transcribers(executable, speech_settings),
                                           });

    bw::CommandTable table;
    bw::terminal::register_terminal_commands(table, terminals);
    bw::register_app_commands(table);
    bw::WindowCommands windows(*shell, *shell);
    windows.register_commands(table);
    // Without a watcher (inotify unavailable) outside edits still reach a window at its next load.
    auto project_watcher = bw::storage::create_project_data_watcher(*shell);
    if (!project_watcher)
        std::fprintf(stderr, "[Storage] project data files are not watched: %s\n", project_watcher.error().c_str());
    bw::storage::register_project_data_commands(table, *shell, project_watcher ? project_watcher->get() : nullptr);
    auto secrets = bw::storage::create_platform_secret_store();
    bw::storage::register_storage_commands(table, *secrets);
    bw::tools::register_tool_commands(table);
    bw::speech::register_voice_commands(table, voice);
    bw::speech::register_model_commands(table, speech_settings);

    return shell->run(table);
}
