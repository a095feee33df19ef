#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace bw {

// A command's reply: its JSON result, or the error string the page receives.
using CommandResult = std::expected<nlohmann::json, std::string>;

// Sync commands run on the main thread one at a time; async ones on the worker pool.
enum class Runs { Sync, Async };

// A call whose arguments have been decoded; running it never throws.
struct PreparedCall {
    Runs runs;
    std::function<CommandResult()> run;
};

// A string argument that names a file or folder. The system reads a NUL character as the end of a
// path, so a path holding one would silently name a different, shorter path: such an argument is
// refused while decoding, with the same error for every command.
struct PathArgument {
    std::string value;
};

// An argument that must be a JSON object, kept as it came.
struct JsonObject {
    nlohmann::json value;
};

// The most bytes a byte-array argument may hold: each byte is a JSON number on the way in, so a
// larger array would cost the host many times its size before the command could refuse it.
inline constexpr std::size_t byte_array_argument_limit = 32u << 20;

namespace args {

// Decoding of one argument. Every error names the key and the command.
template <typename T> struct Decoder;

std::string missing_error(std::string_view key, std::string_view command);
std::string null_error(std::string_view key, std::string_view command);
std::string type_error(std::string_view key, std::string_view command, std::string_view expected,
                       const nlohmann::json& got);

template <> struct Decoder<std::string> {
    static std::expected<std::string, std::string> decode(const nlohmann::json& value, std::string_view key,
                                                          std::string_view command);
};

template <> struct Decoder<PathArgument> {
    static std::expected<PathArgument, std::string> decode(const nlohmann::json& value, std::string_view key,
                                                           std::string_view command);
};

template <> struct Decoder<JsonObject> {
    static std::expected<JsonObject, std::string> decode(const nlohmann::json& value, std::string_view key,
                                                         std::string_view command);
};

template <> struct Decoder<bool> {
    static std::expected<bool, std::string> decode(const nlohmann::json& value, std::string_view key,
                                                   std::string_view command);
};

template <> struct Decoder<std::uint16_t> {
    static std::expected<std::uint16_t, std::string> decode(const nlohmann::json& value, std::string_view key,
                                                            std::string_view command);
};

template <> struct Decoder<std::vector<std::uint8_t>> {
    static std::expected<std::vector<std::uint8_t>, std::string> decode(const nlohmann::json& value,
                                                                        std::string_view key, std::string_view command);
};

// Optional arguments may be missing or null.
template <typename T> struct Decoder<std::optional<T>> {
    static std::expected<std::optional<T>, std::string> decode(const nlohmann::json& value, std::string_view key,
                                                               std::string_view command)
    {
        if (value.is_null())
            return std::optional<T> {};
        auto inner = Decoder<T>::decode(value, key, command);
        if (!inner)
            return std::unexpected(inner.error());
        return std::optional<T>(std::move(*inner));
    }
};

template <typename T> struct IsOptional : std::false_type {
};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {
};

template <typename T>
std::expected<T, std::string> read(const nlohmann::json& object, std::string_view key, std::string_view command)
{
    auto it = object.find(key);
    if (it == object.end()) {
        if constexpr (IsOptional<T>::value)
            return T {};
        return std::unexpected(missing_error(key, command));
    }
    if (it->is_null() && !IsOptional<T>::value)
        return std::unexpected(null_error(key, command));
    return Decoder<T>::decode(*it, key, command);
}

template <typename... Params, std::size_t... I>
std::tuple<std::expected<Params, std::string>...>
read_each(const nlohmann::json& object, const std::array<std::string_view, sizeof...(Params)>& keys,
          [[maybe_unused]] std::string_view command, std::index_sequence<I...>)
{
    return { read<Params>(object, keys[I], command)... };
}

// Decodes the arguments named by `keys` into a tuple of `Params`, in that order; the error is the
// first bad argument's. The shell's operations decode through this too, so both tables answer alike.
template <typename... Params>
std::expected<std::tuple<Params...>, std::string> read_all(const nlohmann::json& object,
                                                           const std::array<std::string_view, sizeof...(Params)>& keys,
                                                           std::string_view command)
{
    auto decoded = read_each<Params...>(object, keys, command, std::index_sequence_for<Params...> {});
    std::string error;
    std::apply([&](auto&... each) { ((error.empty() && !each ? (void)(error = each.error()) : (void)0), ...); },
               decoded);
    if (!error.empty())
        return std::unexpected(std::move(error));
    return std::apply([](auto&... each) { return std::tuple<Params...>(std::move(*each)...); }, decoded);
}

// The error for arguments that are not a JSON object.
std::string object_error(std::string_view command);

// Turns what a handler returned into a reply: void becomes null, anything else its JSON form.
template <typename T> CommandResult to_result(std::expected<T, std::string>&& r)
{
    if (!r)
        return std::unexpected(std::move(r.error()));
    if constexpr (std::is_void_v<T>)
        return nlohmann::json(nullptr);
    else
        return nlohmann::json(std::move(*r));
}

}

// The one table of host commands. Names are compared exactly (case-sensitive).
//
//   table.add<std::string, std::uint16_t, std::uint16_t>("resize_pty", Runs::Sync, {"id", "cols", "rows"},
//       [&](std::string id, std::uint16_t cols, std::uint16_t rows) -> std::expected<void, std::string> { ... });
//
// The handler takes the decoded arguments in the order of `keys` and returns std::expected<T, std::string>
// where T is void or anything nlohmann::json can be made from.
class CommandTable {
public:
    template <typename... Params, typename Handler>
    void add(std::string name, Runs runs, std::array<std::string_view, sizeof...(Params)> keys, Handler handler)
    {
        add_entry(std::move(name), runs,
                  [keys, handler = std::move(handler)](std::string_view command, const nlohmann::json& arguments)
                      -> std::expected<std::function<CommandResult()>, std::string> {
                      auto decoded = args::read_all<Params...>(arguments, keys, command);
                      if (!decoded)
                          return std::unexpected(std::move(decoded.error()));
                      return std::function<CommandResult()>([handler, values = std::move(*decoded)]() mutable {
                          return args::to_result(std::apply(handler, std::move(values)));
                      });
                  });
    }

    // Looks the command up and decodes its arguments; the error says what is wrong (unknown command,
    // arguments not an object, a bad argument). Stray exceptions of the command are caught when it runs.
    std::expected<PreparedCall, std::string> prepare(std::string_view name, const nlohmann::json& arguments) const;

    // prepare() and run in one step, on the calling thread (for tests and tools).
    CommandResult call(std::string_view name, const nlohmann::json& arguments) const;

    bool contains(std::string_view name) const { return m_entries.contains(std::string(name)); }
    std::vector<std::string> names() const;

private:
    using Binder = std::function<std::expected<std::function<CommandResult()>, std::string>(std::string_view,
                                                                                            const nlohmann::json&)>;
    struct Entry {
        Runs runs;
        Binder bind;
    };

    void add_entry(std::string name, Runs runs, Binder bind);

    std::map<std::string, Entry, std::less<>> m_entries;
};

// The window labels allowed to call commands: "main" and "window-*".
bool is_allowed_caller(std::string_view window_label);

}
