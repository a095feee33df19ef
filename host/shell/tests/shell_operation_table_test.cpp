#include "shell/shell_operation_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace bw;
using nlohmann::json;

namespace {

// What a backend's call would be: here only a record of what the handlers did.
struct FakeCall {
    // One entry for each handler run, so comparing the whole list also shows that the handler ran
    // exactly once.
    std::vector<std::string> done;
};

shell::ShellOperationTable<FakeCall> sample_table()
{
    shell::ShellOperationTable<FakeCall> table;
    table.add<>("webview.ready", {}, [](FakeCall& call) { call.done.push_back("ready"); });
    table.add<std::string>("window.setTitle", { "title" },
                           [](FakeCall& call, std::string title) { call.done.push_back(title); });
    // An optional parameter keeps three cases apart: true gives "on", false gives "off", and a key
    // left out gives "default".
    table.add<std::optional<bool>>("window.interceptClose", { "enabled" },
                                   [](FakeCall& call, std::optional<bool> enabled) {
                                       call.done.push_back(enabled ? (*enabled ? "on" : "off") : "default");
                                   });
    // Keys and parameter types are paired by position: "title" is the optional string,
    // "defaultPath" the optional path.
    table.add<std::optional<std::string>, std::optional<PathArgument>>(
        "dialog.open", { "title", "defaultPath" },
        [](FakeCall& call, std::optional<std::string> title, std::optional<PathArgument> start) {
            call.done.push_back(title.value_or("-") + "|" + (start ? start->value : "-"));
        });
    return table;
}

std::vector<std::string> run(const shell::ShellOperationTable<FakeCall>& table, std::string_view name, const json& args)
{
    // Preparing only looks up and decodes; the handler runs when the bound function is called with
    // a call.
    auto bound = table.prepare(name, args);
    // The streamed text is evaluated only when the check fails, so error() is not read from a
    // successful result.
    EXPECT_TRUE(bound) << bound.error();
    FakeCall call;
    if (bound)
        (*bound)(call);
    return call.done;
}

}

TEST(ShellOperationTable, RunsHandlersWithDecodedArguments)
{
    auto table = sample_table();
    using Done = std::vector<std::string>;
    EXPECT_EQ(run(table, "webview.ready", json::object()), Done { "ready" });
    EXPECT_EQ(run(table, "window.setTitle", { { "title", "Shop — 2" } }), Done { "Shop — 2" });
    EXPECT_EQ(run(table, "window.interceptClose", json::object()), Done { "default" });
    EXPECT_EQ(run(table, "window.interceptClose", { { "enabled", false } }), Done { "off" });
    // An explicit null for an optional argument decodes like a missing one, hence the "-" for the
    // title.
    EXPECT_EQ(run(table, "dialog.open", { { "title", nullptr }, { "defaultPath", "/home/a" } }), Done { "-|/home/a" });
    // Keys the operation does not name are ignored, as the command table does.
    EXPECT_EQ(run(table, "window.setTitle", { { "title", "t" }, { "extra", 1 } }), Done { "t" });
}

TEST(ShellOperationTable, RefusesBadCallsWithTheCommandTablesErrors)
{
    auto table = sample_table();
    struct Case {
        std::string name;
        json args;
        std::string error;
    };
    // The first case differs from a real name only in one letter's case, as lookup is exact. The
    // path is built with its length, 9 (four characters, the NUL, four more), because a plain
    // literal would end at the NUL. The array is refused even though webview.ready takes no
    // arguments, since the object check comes before decoding.
    const std::vector<Case> cases {
        { "window.settitle", json::object(), "unknown shell operation window.settitle" },
        { "window.setTitle", json::object(), args::missing_error("title", "window.setTitle") },
        { "window.setTitle", { { "title", nullptr } }, args::null_error("title", "window.setTitle") },
        { "window.setTitle",
          { { "title", 7 } },
          "invalid args `title` for command `window.setTitle`: expected a string, got the integer 7" },
        { "window.interceptClose",
          { { "enabled", "no" } },
          args::type_error("enabled", "window.interceptClose", "a boolean", "no") },
        { "dialog.open",
          { { "defaultPath", std::string("/tmp\0/etc", 9) } },
          "invalid args `defaultPath` for command `dialog.open`: a path must not contain a NUL character" },
        { "webview.ready", json::array(), args::object_error("webview.ready") },
        { "window.setTitle", "title",
          "invalid args for command `window.setTitle`: the arguments must be a JSON object" },
    };
    for (const auto& c : cases) {
        auto bound = table.prepare(c.name, c.args);
        // An assertion rather than an expectation, because the next line may read error() only
        // when there is one.
        ASSERT_FALSE(bound) << c.name << " " << c.args.dump();
        EXPECT_EQ(bound.error(), c.error);
    }
}

TEST(ShellOperationTable, NamesEachOperationOnce)
{
    auto table = sample_table();
    // The names come out in alphabetical order, not in the order of registration, because the
    // table keeps them in a sorted map.
    EXPECT_EQ(table.names(), (std::vector<std::string> { "dialog.open", "webview.ready", "window.interceptClose",
                                                         "window.setTitle" }));
    EXPECT_THROW(table.add<>("webview.ready", {}, [](FakeCall&) {}), std::logic_error);
}
