/*
 * Turns a command name and a JSON object of arguments into a call that can be run later, with
 * failures reported as error strings. A command is stored with a binder; prepare() finds it by
 * name, lets the binder decode the arguments, and wraps the bound call so that exceptions become
 * replies. The decoders each check one value and build their messages from the shared error
 * functions. A command has to be registered before prepare() can find it, and the table does no
 * locking of its own.
 */
#include "core/command_table.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace bw {

namespace args {

namespace {

// Only numbers are quoted with their value, since their range may be what is wrong. The other
// kinds are just named, so the message stays short however large the argument is.
std::string describe(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return "a boolean";
    case nlohmann::json::value_t::string:
        return "a string";
    case nlohmann::json::value_t::array:
        return "an array";
    case nlohmann::json::value_t::object:
        return "an object";
    case nlohmann::json::value_t::number_float:
        return "the number " + value.dump();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return "the integer " + value.dump();
    default:
        return "an unsupported value";
    }
}

// Integers in JSON from a page may arrive as floats with no fraction (e.g. 30.0).
std::optional<long double> integral_value(const nlohmann::json& value)
{
    // The unsigned test has to come first: is_number_integer() is also true for unsigned values,
    // and reading 18446744073709551615 as a signed integer would give -1.
    if (value.is_number_unsigned())
        return static_cast<long double>(value.get<std::uint64_t>());
    if (value.is_number_integer())
        return static_cast<long double>(value.get<std::int64_t>());
    if (value.is_number_float()) {
        // The range is checked before any cast: casting 1e19, infinity or NaN to an integer type is
        // undefined. Every argument range fits well inside ±2^53, where doubles are exact integers.
        double d = value.get<double>();
        // isfinite() goes first, so the comparisons see only ordinary numbers. 30.0 equals its
        // truncation and passes; 2.5 truncates to 2 and is refused, and so is -0.5.
        if (!std::isfinite(d) || d < -9007199254740992.0 || d > 9007199254740992.0 || std::trunc(d) != d)
            return std::nullopt;
        return static_cast<long double>(d);
    }
    return std::nullopt;
}

}

std::string missing_error(std::string_view key, std::string_view command)
{
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: missing required key";
}

std::string null_error(std::string_view key, std::string_view command)
{
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: null is not allowed";
}

// For cols = 70000 this gives: invalid args `cols` for command `resize_pty`: expected an integer
// from 0 to 65535, got the integer 70000.
std::string type_error(std::string_view key, std::string_view command, std::string_view expected,
                       const nlohmann::json& got)
{
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: expected " +
           std::string(expected) + ", got " + describe(got);
}

std::string object_error(std::string_view command)
{
    return "invalid args for command `" + std::string(command) + "`: the arguments must be a JSON object";
}

std::expected<std::string, std::string> Decoder<std::string>::decode(const nlohmann::json& value, std::string_view key,
                                                                     std::string_view command)
{
    if (!value.is_string())
        return std::unexpected(type_error(key, command, "a string", value));
    return value.get<std::string>();
}

std::expected<PathArgument, std::string> Decoder<PathArgument>::decode(const nlohmann::json& value,
                                                                       std::string_view key, std::string_view command)
{
    if (!value.is_string())
        return std::unexpected(type_error(key, command, "a string", value));
    std::string text = value.get<std::string>();
    // The search covers the string's whole stored length, so a NUL in the middle is found; a
    // C-string function would stop there and miss it.
    if (text.find('\0') != std::string::npos)
        return std::unexpected("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                               "`: a path must not contain a NUL character");
    return PathArgument { std::move(text) };
}

std::expected<JsonObject, std::string> Decoder<JsonObject>::decode(const nlohmann::json& value, std::string_view key,
                                                                   std::string_view command)
{
    if (!value.is_object())
        return std::unexpected(type_error(key, command, "an object", value));
    // The object is copied, so the prepared call does not depend on the caller's JSON staying
    // alive.
    return JsonObject { value };
}

std::expected<bool, std::string> Decoder<bool>::decode(const nlohmann::json& value, std::string_view key,
                                                       std::string_view command)
{
    // Nothing is converted: 1 and "true" are refused, not read as true.
    if (!value.is_boolean())
        return std::unexpected(type_error(key, command, "a boolean", value));
    return value.get<bool>();
}

std::expected<std::uint16_t, std::string> Decoder<std::uint16_t>::decode(const nlohmann::json& value,
                                                                         std::string_view key, std::string_view command)
{
    auto n = integral_value(value);
    // The range is checked while the value is still a long double, so the cast below cannot wrap:
    // 65535 passes, while 65536 and -1 become errors. An empty `n` is caught first, before it is
    // dereferenced.
    if (!n || *n < 0 || *n > std::numeric_limits<std::uint16_t>::max())
        return std::unexpected(type_error(key, command, "an integer from 0 to 65535", value));
    return static_cast<std::uint16_t>(*n);
}

std::expected<std::vector<std::uint8_t>, std::string>
Decoder<std::vector<std::uint8_t>>::decode(const nlohmann::json& value, std::string_view key, std::string_view command)
{
    if (!value.is_array())
        return std::unexpected(type_error(key, command, "an array of bytes", value));
    // Checked before the reserve and the loop, so an oversized array costs no further memory here.
    // Exactly 33554432 elements still pass; the shift by 20 turns that limit into the 32 shown in
    // the message.
    if (value.size() > byte_array_argument_limit)
        return std::unexpected("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                               "`: more than " + std::to_string(byte_array_argument_limit >> 20) + " MiB of bytes");
    std::vector<std::uint8_t> out;
    out.reserve(value.size());
    for (const auto& element : value) {
        auto n = integral_value(element);
        // The error describes the bad element, not the array: for [1, 256] it mentions the integer
        // 256. The first bad element ends the decoding and the bytes collected so far are dropped.
        if (!n || *n < 0 || *n > 255)
            return std::unexpected(type_error(key, command, "an array of integers from 0 to 255 with", element));
        out.push_back(static_cast<std::uint8_t>(*n));
    }
    return out;
}

}

void CommandTable::add_entry(std::string name, Runs runs, Binder bind)
{
    // emplace() would quietly keep the first entry and drop the second, so a repeated name is
    // raised as an error at registration.
    if (m_entries.contains(name))
        throw std::logic_error("command registered twice: " + name);
    m_entries.emplace(std::move(name), Entry { runs, std::move(bind) });
}

std::expected<PreparedCall, std::string> CommandTable::prepare(std::string_view name,
                                                               const nlohmann::json& arguments) const
{
    auto it = m_entries.find(name);
    if (it == m_entries.end())
        return std::unexpected("command " + std::string(name) + " not found");
    if (!arguments.is_object())
        return std::unexpected(args::object_error(name));
    std::expected<std::function<CommandResult()>, std::string> bound;
    try {
        // This decodes the arguments but does not run the handler. An exception here, such as a
        // failed allocation, is turned into an error below instead of reaching the caller.
        bound = it->second.bind(name, arguments);
    } catch (const std::exception& e) {
        return std::unexpected("invalid args for command `" + std::string(name) + "`: " + e.what());
    }
    if (!bound)
        return std::unexpected(bound.error());
    // The name is copied because the call may run after the text behind the string_view has gone.
    std::string command(name);
    // Run the result once only: the bound call moves its decoded arguments into the handler, so a
    // second run would work on moved-from values.
    return PreparedCall { it->second.runs, [command, run = std::move(*bound)]() -> CommandResult {
                             // The one no-throw boundary: whatever a command throws becomes its error reply.
                             try {
                                 return run();
                             } catch (const std::exception& e) {
                                 return std::unexpected("command " + command + " failed: " + e.what());
                             } catch (...) {
                                 return std::unexpected("command " + command + " failed");
                             }
                         } };
}

CommandResult CommandTable::call(std::string_view name, const nlohmann::json& arguments) const
{
    // The entry's Runs value is not consulted here, so an Async command also runs on the calling
    // thread and blocks it until done.
    auto prepared = prepare(name, arguments);
    if (!prepared)
        return std::unexpected(prepared.error());
    return prepared->run();
}

std::vector<std::string> CommandTable::names() const
{
    std::vector<std::string> out;
    // The map is ordered by key, so the names come out sorted, not in order of registration.
    for (const auto& [name, _] : m_entries)
        out.push_back(name);
    return out;
}

bool is_allowed_caller(std::string_view window_label)
{
    // The comparison is case-sensitive and "main" must match in full, while a bare "window-" is
    // enough for the prefix.
    return window_label == "main" || window_label.starts_with("window-");
}

}
