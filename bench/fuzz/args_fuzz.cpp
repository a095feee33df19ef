// Feeds the command table's argument decoding with random JSON values from a seeded generator: every
// registered command name (and names that are not), argument objects with the right keys holding
// anything, and arguments that are not objects at all. Every call must end in a decoded call or an
// error text; nothing may throw, crash or hang. Decoding only: no command is run.
//
//   bench_args_fuzz [inputs=1000000] [seed=1]
#include "../../host/core/tests/fakes.h"
#include "core/app_commands.h"
#include "core/windows.h"
#include "storage/project_data.h"
#include "storage/storage_commands.h"
#include "terminal/terminal_manager.h"
#include "tools/external_tools.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <set>

using nlohmann::json;

namespace {

class NoSecrets : public bw::storage::SecretStore {
public:
    std::expected<void, std::string> store(std::string_view, std::string_view) override { return {}; }
    std::expected<std::optional<std::string>, std::string> read(std::string_view) override { return std::nullopt; }
    std::expected<std::map<std::string, std::string>, std::string> read_all() override
    {
        return std::map<std::string, std::string> {};
    }
    std::expected<void, std::string> remove(std::string_view) override { return {}; }
};

// Every argument key of the command table, so that generated objects hit the decoders.
const char* const known_keys[] = { "id",
                                   "cwd",
                                   "data",
                                   "cols",
                                   "rows",
                                   "terminalId",
                                   "terminalName",
                                   "targetWindow",
                                   "projectPath",
                                   "expectedData",
                                   "filename",
                                   "oldName",
                                   "newDisplayName",
                                   "name",
                                   "path",
                                   "content",
                                   "useLumivard",
                                   "appName",
                                   "tool",
                                   "endpoint",
                                   "lang",
                                   "modelName",
                                   "whisperProvider",
                                   "whisperApiKey",
                                   "whisperModel" };

// Draws everything from one engine, so a seed repeats a run only while the order of draws and the
// list of command names stay the same. A draw added, removed or moved changes the inputs after it.
// The standard distributions may also give other numbers under another standard library.
class Generator {
public:
    explicit Generator(std::uint64_t seed)
        : m_random(seed)
    {
    }

    // Uniform over 0 to n - 1. n must be at least 1: with 0 the upper bound wraps round to the
    // largest size_t.
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random); }

    std::string bytes()
    {
        static const std::string specials[] = { "",    std::string("\0", 1), "/",   "..", "\xff\xfe", "\xc3\x28",
                                                "ü€😀", "/tmp/x\0y",          "a/b", "." };
        // One string in four comes from the list, since random bytes would hardly ever form "..",
        // an empty string or a lone NUL.
        if (below(4) == 0)
            return specials[below(std::size(specials))];
        // Length 0 to 23, each byte drawn from the full range, so most of the longer strings are
        // not valid UTF-8. A json value stores such bytes without complaint; only dump() would
        // throw on them.
        std::string out(below(24), ' ');
        for (char& c : out)
            c = static_cast<char>(below(256));
        return out;
    }

    json number()
    {
        // Each case aims at a different numeric check: sign, fraction, range or not being finite
        // at all. The C++ type returned decides whether json holds a signed, an unsigned or a
        // floating-point number.
        switch (below(10)) {
        case 0:
            return static_cast<std::int64_t>(m_random());
        case 1:
            return static_cast<std::uint64_t>(m_random());
        case 2:
            return std::uniform_real_distribution<double>(-1e20, 1e20)(m_random);
        case 3:
            return std::numeric_limits<double>::infinity() * (below(2) ? 1 : -1);
        case 4:
            return std::numeric_limits<double>::quiet_NaN();
        case 5:
            // Above the largest int64 (about 9.22e18) but below the largest uint64 (about
            // 1.84e19), so a cast guarded only for the unsigned range gets through here.
            return 1e19;
        case 6:
            // 0 to 69999, half of them with .5 added: this passes 65535, the limit of a 16-bit
            // field, and also gives whole numbers stored as doubles.
            return static_cast<double>(below(70000)) + (below(2) ? 0.5 : 0.0);
        case 7:
            return -static_cast<std::int64_t>(below(300));
        case 8:
            return std::numeric_limits<double>::denorm_min();
        default:
            return below(300);
        }
    }

    json value(int depth)
    {
        // Below depth 3 containers are still possible; from there on only the first four cases
        // are, which ends the recursion. Starting at 1, as arguments() does, containers nest at
        // most two deep.
        switch (below(depth > 2 ? 4 : 7)) {
        case 0:
            return nullptr;
        case 1:
            return below(2) == 1;
        case 2:
            return number();
        case 3:
            return bytes();
        case 4: {
            json array = json::array();
            for (std::size_t n = below(depth == 0 ? 300 : 6); n > 0; --n)
                array.push_back(below(3) ? json(below(300)) : value(depth + 1));
            return array;
        }
        default: {
            json object = json::object();
            for (std::size_t n = below(5); n > 0; --n)
                object[below(2) ? std::string(known_keys[below(std::size(known_keys))]) : bytes()] = value(depth + 1);
            return object;
        }
        }
    }

    json arguments()
    {
        // One call in twenty passes a bare value; at this depth two of the seven cases still give
        // an object.
        if (below(20) == 0)
            return value(1); // often not an object at all
        json object = json::object();
        // Each of the 25 keys is present with a chance of one in three, about eight per object, so
        // required arguments are often missing as well as wrongly typed.
        for (const char* key : known_keys)
            if (below(3) == 0)
                object[key] = value(1);
        return object;
    }

private:
    std::mt19937_64 m_random;
};

}

int main(int argc, char** argv)
{
    std::uint64_t inputs = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
    std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;

    bw::fakes::FakeEventSink events;
    bw::fakes::FakeWindowHost window_host;
    NoSecrets secrets;
    bw::terminal::TerminalManager terminals;
    bw::CommandTable table;
    bw::terminal::register_terminal_commands(table, terminals);
    bw::register_app_commands(table);
    bw::WindowCommands windows(window_host, events);
    windows.register_commands(table);
    bw::storage::register_project_data_commands(table, events);
    bw::storage::register_storage_commands(table, secrets);
    bw::tools::register_tool_commands(table);
    std::vector<std::string> names = table.names();

    Generator generate(seed);
    std::uint64_t decoded = 0, refused = 0, empty_errors = 0;
    auto started = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < inputs; ++i) {
        // One name in fifty is random bytes, to reach the path for unknown commands; the others
        // are picked evenly from the registered names.
        std::string name = generate.below(50) == 0 ? generate.bytes() : names[generate.below(names.size())];
        json arguments = generate.arguments();
        // prepare() looks up the name and decodes the arguments without running the command.
        // Nothing is caught here, so an exception ends the program instead of being counted.
        auto prepared = table.prepare(name, arguments);
        if (prepared)
            ++decoded;
        else if (prepared.error().empty())
            ++empty_errors;
        else
            ++refused;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The seed is printed so that a run can be repeated with the same inputs.
    std::printf("seed %llu: %llu inputs over %zu commands in %.1f s: %llu decoded, %llu refused with an error text, "
                "%llu answered with an empty error\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(inputs), names.size(), seconds,
                static_cast<unsigned long long>(decoded), static_cast<unsigned long long>(refused),
                static_cast<unsigned long long>(empty_errors));
    return empty_errors == 0 ? 0 : 1;
}
