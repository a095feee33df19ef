#include "terminal/terminal_manager.h"

#include "common/utf8.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace bw::terminal {

namespace {

std::string default_directory()
{
    const char* home = std::getenv("HOME");
    if (home && utf8::is_valid(std::string_view(home)))
        return home;
    return "/";
}

}

std::expected<bool, std::string> TerminalManager::spawn_shell(const std::string& id,
                                                              const std::optional<std::string>& cwd)
{
    return with_terminals([&](Terminals& terminals) -> std::expected<bool, std::string> {
        if (terminals.contains(id))
            return false;
        auto process = pty::PtyProcess::spawn(cwd ? *cwd : default_directory());
        if (!process)
            return std::unexpected(process.error().message);
        terminals.emplace(id, std::move(*process));
        return true;
    });
}

std::expected<void, std::string> TerminalManager::write_to_pty(std::string_view id, std::string_view data)
{
    bool pause_after_chunks = data.size() > write_chunk_size;
    for (std::size_t offset = 0; offset < data.size(); offset += write_chunk_size) {
        std::string_view chunk = data.substr(offset, write_chunk_size);
        auto written = with_terminals([&](Terminals& terminals) -> std::expected<bool, std::string> {
            auto session = terminals.find(id);
            if (session == terminals.end())
                return false;
            if (auto result = session->second.write(chunk); !result)
                return std::unexpected(result.error().message);
            return true;
        });
        if (!written)
            return std::unexpected(written.error());
        if (!*written)
            return {}; // the session is gone; the rest of the data is dropped
        if (pause_after_chunks)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

std::expected<std::string, std::string> TerminalManager::read_from_pty(std::string_view id)
{
    return with_terminals([&](Terminals& terminals) -> std::expected<std::string, std::string> {
        auto session = terminals.find(id);
        if (session == terminals.end())
            return std::string();
        auto text = session->second.read();
        if (!text)
            return std::unexpected(text.error().message);
        return std::move(*text);
    });
}

std::expected<void, std::string> TerminalManager::resize_pty(std::string_view id, std::uint16_t cols,
                                                             std::uint16_t rows)
{
    return with_terminals([&](Terminals& terminals) -> std::expected<void, std::string> {
        auto session = terminals.find(id);
        if (session == terminals.end())
            return {};
        if (auto result = session->second.resize(cols, rows); !result)
            return std::unexpected(result.error().message);
        return {};
    });
}

std::expected<void, std::string> TerminalManager::kill_shell(std::string_view id)
{
    return with_terminals([&](Terminals& terminals) -> std::expected<void, std::string> {
        auto session = terminals.find(id);
        if (session != terminals.end())
            terminals.erase(session); // ending the process sends SIGTERM and closes its terminal
        return {};
    });
}

std::expected<bool, std::string> TerminalManager::detach_terminal(std::string_view id)
{
    return with_terminals([&](Terminals& terminals) -> std::expected<bool, std::string> {
        return terminals.find(id) != terminals.end();
    });
}

void register_terminal_commands(CommandTable& table, TerminalManager& terminals)
{
    table.add<std::string, std::optional<std::string>>(
        "spawn_shell", Runs::Sync, { "id", "cwd" },
        [&terminals](std::string id, std::optional<std::string> cwd) { return terminals.spawn_shell(id, cwd); });
    table.add<std::string, std::string>(
        "write_to_pty", Runs::Sync, { "id", "data" },
        [&terminals](std::string id, std::string data) { return terminals.write_to_pty(id, data); });
    table.add<std::string>("read_from_pty", Runs::Sync, { "id" },
                           [&terminals](std::string id) { return terminals.read_from_pty(id); });
    table.add<std::string, std::uint16_t, std::uint16_t>(
        "resize_pty", Runs::Sync, { "id", "cols", "rows" },
        [&terminals](std::string id, std::uint16_t cols, std::uint16_t rows) {
            return terminals.resize_pty(id, cols, rows);
        });
    table.add<std::string>("kill_shell", Runs::Sync, { "id" },
                           [&terminals](std::string id) { return terminals.kill_shell(id); });
    table.add<std::string>("detach_terminal", Runs::Sync, { "id" },
                           [&terminals](std::string id) { return terminals.detach_terminal(id); });
}

}
