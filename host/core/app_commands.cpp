/*
 * Adds two synchronous commands to a command table, one that ends the process and one that returns
 * the version.
 */
#include "core/app_commands.h"

#include "core/app_info.h"

#include <cstdio>
#include <unistd.h>

namespace bw {

void exit_now()
{
    // _exit does not flush stdio buffers, so pending output would be lost without these two calls.
    std::fflush(stdout);
    std::fflush(stderr);
    // _exit skips static destructors, which could otherwise wait on worker threads or GTK state.
    ::_exit(0);
}

void register_app_commands(CommandTable& table, std::function<void()> before_exit)
{
    table.add<>("exit_app", Runs::Sync, {},
                [before_exit = std::move(before_exit)]() -> std::expected<void, std::string> {
                    // Calling an empty std::function would throw.
                    if (before_exit)
                        before_exit();
                    exit_now();
                });
    table.add<>("get_app_version", Runs::Sync, {},
                []() -> std::expected<std::string, std::string> { return std::string(app_info::version); });
}

}
