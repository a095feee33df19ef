// Prints the name of every command in the host's real command table, one per line, sorted. The UI's
// tests compare them with the commands its typed client calls, so neither side can drift alone.
#include "app/host_commands.h"

#include <cstdio>

namespace {

// Nothing runs a command here, so events and windows go nowhere.
class Nowhere final : public bw::EventSink, public bw::WindowHost {
public:
    void emit_all(std::string_view, std::string_view) override { }
    std::expected<void, std::string> emit_to(std::string_view, std::string_view, std::string_view) override
    {
        return {};
    }
    std::expected<void, std::string> create_window(const bw::WindowOptions&) override
    {
        return std::unexpected(std::string("no windows here"));
    }
    std::vector<bw::WindowInfo> list_windows() const override { return {}; }
};

}

int main()
{
    Nowhere nowhere;
    auto commands = bw::HostCommands::create(nowhere, nowhere);
    for (const auto& name : commands->table().names())
        std::printf("%s\n", name.c_str());
    return 0;
}
