/*
 * Exercises the command table from the outside: each test builds a table, calls commands by name
 * with JSON arguments and checks the reply or the error text. Most tests share one set of small
 * commands whose handlers echo their arguments or fail in a chosen way, so a reply shows what the
 * decoders passed on. The tests cover lookup, optional and bad arguments, integer limits, NUL in
 * paths, exceptions and the allowed window labels.
 */
#include "core/command_table.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <stdexcept>

using namespace bw;
using nlohmann::json;

namespace {

// The handlers capture nothing and each test gets a fresh table, so no state passes from one test
// to another.
CommandTable sample_table()
{
    CommandTable table;
    table.add<std::string, std::optional<std::string>>(
        "spawn_shell", Runs::Sync, { "id", "cwd" },
        [](std::string id, std::optional<std::string> cwd) -> std::expected<json, std::string> {
            // Echoes `cwd` as null when it was not given, which lets a test tell an empty optional
            // from a string.
            return json { { "id", id }, { "cwd", cwd ? json(*cwd) : json(nullptr) } };
        });
    table.add<std::string, std::uint16_t, std::uint16_t>(
        "resize_pty", Runs::Sync, { "id", "cols", "rows" },
        [](std::string, std::uint16_t cols, std::uint16_t rows) -> std::expected<json, std::string> {
            // Two numbers in braces make a JSON array, so the reply is [cols, rows].
            return json { cols, rows };
        });
    table.add<std::string, bool>("open_file_external", Runs::Sync, { "path", "useLumivard" },
                                 [](std::string, bool flag) -> std::expected<bool, std::string> { return flag; });
    table.add<std::string, std::vector<std::uint8_t>>(
        "save_asset", Runs::Async, { "filename", "data" },
        [](std::string, std::vector<std::uint8_t> data) -> std::expected<std::size_t, std::string> {
            // The count goes back as a JSON number, enough to show that the whole array was
            // decoded.
            return data.size();
        });
    table.add<std::string, JsonObject>(
        "save_window_session", Runs::Sync, { "label", "state" },
        [](std::string, JsonObject state) -> std::expected<json, std::string> { return state.value; });
    // Throws instead of returning an error, to reach the catch around the running command.
    table.add<>("boom", Runs::Sync, {},
                []() -> std::expected<void, std::string> { throw std::runtime_error("kaput"); });
    // Returns its error the regular way; such a text reaches the caller unchanged, without the
    // "command ... failed" prefix that a thrown one gets.
    table.add<>("fails", Runs::Sync, {}, []() -> std::expected<void, std::string> {
        return std::unexpected(std::string("Permission denied (os error 13)"));
    });
    return table;
}

}

TEST(CommandTable, RunsCommandsAndEncodesResults)
{
    auto table = sample_table();
    // An expected compares equal to a plain value only if it holds one, so an error reply fails
    // these checks too.
    EXPECT_EQ(table.call("resize_pty", { { "id", "t" }, { "cols", 100 }, { "rows", 30 } }), json({ 100, 30 }));
    EXPECT_EQ(table.call("open_file_external", { { "path", "/x" }, { "useLumivard", true } }), json(true));
    // 0 and 255 are the two ends of the byte range; the reply 3 is the number of elements.
    EXPECT_EQ(table.call("save_asset", { { "filename", "a" }, { "data", { 0, 255, 7 } } }), json(3));
    EXPECT_EQ(table.call("fails", json::object()).error(), "Permission denied (os error 13)");
    json state = { { "tabs", json::array({ { { "terminalId", "t1" } } }) } };
    EXPECT_EQ(table.call("save_window_session", { { "label", "main" }, { "state", state } }), state);
    // prepare() only decodes, so this reads how the command is to be run without running it. An
    // empty array is a valid byte array.
    EXPECT_EQ(table.prepare("save_asset", { { "filename", "a" }, { "data", json::array() } })->runs, Runs::Async);
}

TEST(CommandTable, OptionalArgumentMayBeMissingOrNull)
{
    auto table = sample_table();
    // A missing key is settled in read() before any decoder is called, while the explicit null on
    // the next line goes through the optional's decoder. Both must give the same result.
    EXPECT_EQ(table.call("spawn_shell", { { "id", "a" } })->at("cwd"), nullptr);
    EXPECT_EQ(table.call("spawn_shell", { { "id", "a" }, { "cwd", nullptr } })->at("cwd"), nullptr);
    EXPECT_EQ(table.call("spawn_shell", { { "id", "a" }, { "cwd", "/tmp" } })->at("cwd"), "/tmp");
}

TEST(CommandTable, UnknownNamesFailExactlyAndNameTheCommand)
{
    auto table = sample_table();
    // Near misses of a registered name: other case, a trailing space, a hyphen for the underscore.
    // None may be trimmed or folded into a match.
    for (std::string name : { "Spawn_shell", "SPAWN_SHELL", "spawn_shell ", "", "spawn-shell" }) {
        auto r = table.call(name, { { "id", "a" } });
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error(), "command " + name + " not found");
    }
}

// One call that must fail while decoding; `key` is the argument that the error has to name.
struct BadArgumentCase {
    const char* command;
    json arguments;
    const char* key;
};

TEST(CommandTable, BadArgumentsNameKeyAndCommandAndDoNotRun)
{
    auto table = sample_table();
    // None of the handlers used here returns an error itself, so a failed reply can only come from
    // the decoding. Each case has a single bad or missing argument, which makes the expected key
    // unambiguous. In these braces, pairs that start with a string form an object, while { 1, 256
    // } stays an array.
    const BadArgumentCase cases[] = {
        { "spawn_shell", json::object(), "id" },
        { "spawn_shell", { { "id", nullptr } }, "id" },
        { "spawn_shell", { { "id", 5 } }, "id" },
        { "spawn_shell", { { "id", "a" }, { "cwd", false } }, "cwd" },
        { "resize_pty", { { "id", "a" }, { "cols", 70000 }, { "rows", 3 } }, "cols" },
        { "resize_pty", { { "id", "a" }, { "cols", -1 }, { "rows", 3 } }, "cols" },
        { "resize_pty", { { "id", "a" }, { "cols", 2.5 }, { "rows", 3 } }, "cols" },
        { "resize_pty", { { "id", "a" }, { "cols", "80" }, { "rows", 3 } }, "cols" },
        { "resize_pty", { { "id", "a" }, { "cols", 80 } }, "rows" },
        { "open_file_external", { { "path", "/x" }, { "useLumivard", "true" } }, "useLumivard" },
        { "open_file_external", { { "path", "/x" }, { "useLumivard", 1 } }, "useLumivard" },
        { "save_asset", { { "filename", "a" }, { "data", { 1, 256 } } }, "data" },
        { "save_asset", { { "filename", "a" }, { "data", "AAEC" } }, "data" },
        { "save_window_session", { { "label", "main" }, { "state", "{}" } }, "state" },
        { "save_window_session", { { "label", "main" }, { "state", json::array() } }, "state" },
        { "save_window_session", { { "label", "main" }, { "state", nullptr } }, "state" },
    };
    for (const auto& c : cases) {
        auto r = table.call(c.command, c.arguments);
        ASSERT_FALSE(r) << c.command << " " << c.arguments.dump();
        // The backquotes are part of the search, so a key counts only where the message quotes it
        // as a whole, not as a piece of another word.
        EXPECT_NE(r.error().find(std::string("`") + c.key + "`"), std::string::npos) << r.error();
        EXPECT_NE(r.error().find(std::string("`") + c.command + "`"), std::string::npos) << r.error();
    }
}

TEST(CommandTable, NonObjectArgumentsAreRejected)
{
    auto table = sample_table();
    // The command exists, so the lookup succeeds and the failure comes from the object check. That
    // error names no key, which is why only the command is looked for.
    for (const json& arguments : { json(nullptr), json::array({ 1 }), json("id"), json(3) }) {
        auto r = table.call("spawn_shell", arguments);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().find("`spawn_shell`"), std::string::npos) << r.error();
    }
}

TEST(CommandTable, IntegerBoundsOfUnsigned16Bit)
{
    auto table = sample_table();
    // Both ends of the range are accepted; the next line goes one past the upper end, to 65536.
    EXPECT_EQ(table.call("resize_pty", { { "id", "a" }, { "cols", 0 }, { "rows", 65535 } }), json({ 0, 65535 }));
    EXPECT_FALSE(table.call("resize_pty", { { "id", "a" }, { "cols", 0 }, { "rows", 65536 } }));
    // JavaScript numbers that happen to be integral are integers.
    EXPECT_EQ(table.call("resize_pty", { { "id", "a" }, { "cols", 30.0 }, { "rows", 1 } }), json({ 30, 1 }));
    // Doubles outside every integer type, fractions and non-finite values are range errors, not casts.
    for (double bad : { 1e19, -1e19, 1e300, 65535.5, -0.5, std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN() }) {
        // The double is held in the JSON value as it is, never written out as text, so infinity
        // and NaN really reach the decoder.
        auto r = table.call("resize_pty", { { "id", "a" }, { "cols", bad }, { "rows", 1 } });
        ASSERT_FALSE(r) << bad;
        EXPECT_NE(r.error().find("invalid args `cols` for command `resize_pty`"), std::string::npos) << r.error();
    }
    // This is the largest unsigned 64-bit value. Parsed from text it is stored as an unsigned
    // integer, so it tests that branch and not the one for doubles.
    EXPECT_FALSE(
        table.call("resize_pty", { { "id", "a" }, { "cols", json::parse("18446744073709551615") }, { "rows", 1 } }));
}

TEST(CommandTable, PathArgumentsRefuseNul)
{
    CommandTable table;
    table.add<PathArgument, std::optional<PathArgument>>(
        "paths", Runs::Sync, { "path", "cwd" },
        [](PathArgument path, std::optional<PathArgument>) -> std::expected<std::string, std::string> {
            return path.value;
        });
    // Spaces and non-ASCII characters pass through unchanged; only NUL is refused.
    EXPECT_EQ(table.call("paths", { { "path", "/a b/ü" } }), json("/a b/ü"));
    // The lengths are given explicitly because a string built from the literal alone would end at
    // the NUL: "/tmp", the NUL and "/x" make 4 + 1 + 2 = 7 characters. The second case shows that
    // an optional path is checked by the same decoder.
    for (const json& arguments : { json { { "path", std::string("/tmp\0/x", 7) } },
                                   json { { "path", "/ok" }, { "cwd", std::string("\0", 1) } } }) {
        auto r = table.call("paths", arguments);
        ASSERT_FALSE(r);
        // The bad key differs between the two cases, so the text is compared only from the command
        // onwards.
        EXPECT_NE(r.error().find("for command `paths`: a path must not contain a NUL character"), std::string::npos)
            << r.error();
    }
    EXPECT_FALSE(table.call("paths", { { "path", 1 } }));
}

TEST(CommandTable, StrayExceptionBecomesErrorReply)
{
    auto table = sample_table();
    auto r = table.call("boom", json::object());
    ASSERT_FALSE(r);
    // The reply is the command's name followed by the exception's own text.
    EXPECT_EQ(r.error(), "command boom failed: kaput");
}

TEST(CommandTable, ExtraKeysAreIgnoredAndLargePayloadsPass)
{
    auto table = sample_table();
    std::string big(8 * 1024 * 1024, 'x');
    // Only the keys a command was registered with are looked up, so "unused" is never read. The 8
    // MiB string has to come back at full length, as strings have no size limit of their own in
    // the decoder.
    auto r = table.call("spawn_shell", { { "id", big }, { "unused", 1 } });
    ASSERT_TRUE(r);
    EXPECT_EQ(r->at("id").get<std::string>().size(), big.size());
}

TEST(CommandTable, AllowedCallers)
{
    EXPECT_TRUE(is_allowed_caller("main"));
    EXPECT_TRUE(is_allowed_caller("window-2"));
    // The prefix alone is enough; nothing is required after the hyphen. "mainx" below shows that
    // "main" is no prefix but a full match.
    EXPECT_TRUE(is_allowed_caller("window-"));
    EXPECT_FALSE(is_allowed_caller("Main"));
    EXPECT_FALSE(is_allowed_caller("popup"));
    EXPECT_FALSE(is_allowed_caller(""));
    EXPECT_FALSE(is_allowed_caller("mainx"));
}
