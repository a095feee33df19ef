// The host process: builds the command table from every room and hands it to the desktop shell,
// which opens the main window and runs the event loop until the application ends.
#include "app/host_commands.h"
#include "core/page_policy.h"
#include "shell/desktop_shell.h"
#include "storage/page_settings.h"

int main(int argc, char** argv)
{
    auto shell = bw::shell::create_desktop_shell(argc, argv);
    // The page may connect to the Ollama server of the settings as they are when it loads.
    shell->set_page_policy([] { return bw::content_security_policy(bw::storage::stored_ollama_url()); });
    auto commands = bw::HostCommands::create(*shell, *shell);
    return shell->run(commands->table());
}
