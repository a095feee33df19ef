// The host process: builds the command table from every room and hands it to the desktop shell,
// which opens the main window and runs the event loop until the application ends.
#include "core/app_commands.h"
#include "core/windows.h"
#include "shell/desktop_shell.h"
#include "storage/project_data.h"
#include "storage/storage_commands.h"
#include "terminal/terminal_manager.h"
#include "tools/external_tools.h"

#include <cstdio>

int main(int argc, char** argv)
{
    auto shell = bw::shell::create_desktop_shell(argc, argv);
    bw::terminal::TerminalManager terminals;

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

    return shell->run(table);
}
