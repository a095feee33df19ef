// The host process: builds the command table from every room and hands it to the desktop shell,
// which opens the main window and runs the event loop until the application ends.
#include "core/app_commands.h"
#include "core/windows.h"
#include "shell/desktop_shell.h"
#include "storage/project_data.h"
#include "storage/storage_commands.h"
#include "terminal/terminal_manager.h"
#include "tools/external_tools.h"

int main(int argc, char** argv)
{
    auto shell = bw::shell::create_desktop_shell(argc, argv);
    bw::terminal::TerminalManager terminals;

    bw::CommandTable table;
    bw::terminal::register_terminal_commands(table, terminals);
    bw::register_app_commands(table);
    bw::WindowCommands windows(*shell, *shell);
    windows.register_commands(table);
    bw::storage::register_project_data_commands(table, *shell);
    auto secrets = bw::storage::create_platform_secret_store();
    bw::storage::register_storage_commands(table, *secrets);
    bw::tools::register_tool_commands(table);

    return shell->run(table);
}
