// The host process: builds the command table from every room and hands it to the desktop shell,
// which opens the main window and runs the event loop until the application ends.
#include "app/host_commands.h"
#include "core/app_info.h"
#include "core/page_policy.h"
#include "core/worker_pool.h"
#include "shell/desktop_shell.h"
#include "storage/page_settings.h"
#include "tools/ollama_forward.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// How long the end of the app waits for async commands still running once its last window has gone.
constexpr std::chrono::seconds running_commands_limit { 10 };

// Test hook, read only with automation on: an origin the page may connect to besides the
// providers' hosts (the end-to-end tests' stand-in for a hosted provider).
std::string test_provider_origin()
{
    const char* automation = std::getenv("BRINDLEWICK_AUTOMATION");
    const char* origin = std::getenv("BRINDLEWICK_TEST_PROVIDER_ORIGIN");
    if (!automation || !*automation || std::string_view(automation) == "0" || !origin)
        return {};
    return origin;
}

constexpr const char* help_text =
    "Usage: brindlewick [OPTION]...\n"
    "A desktop workspace around one project folder: terminals with tabs and splits, a task board whose\n"
    "items go to coding agents, Markdown docs, an AI assistant and voice input.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "GTK's own options, such as --display=DISPLAY, are accepted as well.\n";

// Answers --help and --version before the display is opened, so both work without one.
bool answered_from_command_line(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--")
            break;
        if (argument == "--version") {
            std::printf("%s %s\n", bw::app_info::product_name, bw::app_info::version);
            return true;
        }
        if (argument == "--help" || argument == "-h") {
            std::fputs(help_text, stdout);
            return true;
        }
    }
    return false;
}

}

int main(int argc, char** argv)
{
    if (answered_from_command_line(argc, argv))
        return 0;
    auto shell = bw::shell::create_desktop_shell(argc, argv);
    shell->set_page_policy([origin = test_provider_origin()] { return bw::content_security_policy(origin); });
    // The page reaches the Ollama server through the host, at the address the settings hold at the
    // moment of each request, so every open window follows a changed address.
    shell->set_ollama_forwarder([](const bw::ForwardedRequest& request, bw::ForwardSink& sink) {
        return bw::tools::forward_to_ollama(bw::storage::stored_ollama_url(), request, sink);
    });
    auto commands = bw::HostCommands::create(*shell, *shell);
    shell->set_window_observer(&commands->window_observer());
    // Declared after the commands, so its jobs end before the objects they use.
    bw::WorkerPool workers(4, 32);
    int status = shell->run(commands->table(), workers);

    // The last window has gone, and with it every reply. Work under way is asked to give up, jobs
    // that have not started are dropped, and the running ones are waited for before the commands'
    // objects go; a command that will not end in time is left behind with the whole process.
    commands->stop();
    if (!workers.stop(running_commands_limit)) {
        std::fprintf(
            stderr,
            "brindlewick: %zu commands still running %lld s after the last window closed; ending without them\n",
            workers.running(), static_cast<long long>(running_commands_limit.count()));
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);
    }
    return status;
}
