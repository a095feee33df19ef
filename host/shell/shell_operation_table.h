#pragma once

#include "core/command_table.h"

#include <array>
#include <expected>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace bw::shell {

// The desktop shell's own operations (window title, close, dialogs, ...), which the page calls
// beside the command table. Their arguments are declared and decoded exactly as the command
// table's, with the same errors; each handler also gets the call it answers (`Call`: the window
// and the reply of the backend), so an operation may answer later, as a dialog does.
//
//   table.add<std::string>("window.setTitle", { "title" }, [](Call& call, std::string title) { ... });
template <typename Call> class ShellOperationTable {
public:
    using Bound = std::function<void(Call&)>;

    template <typename... Params, typename Handler>
    void add(std::string name, std::array<std::string_view, sizeof...(Params)> keys, Handler handler)
    {
        if (m_entries.contains(name))
            throw std::logic_error("shell operation registered twice: " + name);
        m_entries.emplace(
            std::move(name),
            [keys, handler = std::move(handler)](std::string_view operation,
                                                 const nlohmann::json& arguments) -> std::expected<Bound, std::string> {
                auto decoded = args::read_all<Params...>(arguments, keys, operation);
                if (!decoded)
                    return std::unexpected(std::move(decoded.error()));
                return Bound([handler, values = std::move(*decoded)](Call& call) mutable {
                    std::apply([&](auto&... each) { handler(call, std::move(each)...); }, values);
                });
            });
    }

    // Looks the operation up and decodes its arguments; the error says what is wrong (unknown
    // operation, arguments not an object, a bad argument).
    std::expected<Bound, std::string> prepare(std::string_view name, const nlohmann::json& arguments) const
    {
        auto it = m_entries.find(name);
        if (it == m_entries.end())
            return std::unexpected("unknown shell operation " + std::string(name));
        if (!arguments.is_object())
            return std::unexpected(args::object_error(name));
        try {
            return it->second(name, arguments);
        } catch (const std::exception& e) {
            return std::unexpected("invalid args for command `" + std::string(name) + "`: " + e.what());
        }
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& [name, _] : m_entries)
            out.push_back(name);
        return out;
    }

private:
    using Binder = std::function<std::expected<Bound, std::string>(std::string_view, const nlohmann::json&)>;
    std::map<std::string, Binder, std::less<>> m_entries;
};

}
