/*
 * Tests the timestamp formatter on its own, then the commands that write and read status files
 * below the home folder. The fixture registers both commands against a temporary home, so writing
 * creates .zephra/status there and reading gathers what the tests put beside it. The tests fix the
 * exact file layout, which files a read skips, and what happens when the home is not a folder.
 */
#include "storage/zephra_status.h"

#include "common/atomic_file.h"
#include "core/app_info.h"
#include "temp_home.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>

using namespace bw;
using nlohmann::json;
namespace fs = std::filesystem;

TEST(UtcTimestamp, CalendarEdges)
{
    // Most rows pair the last second of a day with the first of the next. 951868799 is day 11016
    // plus 86399 seconds; the 30 years to 2000 take 10957 days, leaving 59, and January's 31 leave
    // 28, which is below 29 and so February 29.
    struct Case {
        std::uint64_t seconds;
        const char* text;
    } cases[] = {
        { 0, "1970-01-01T00:00:00Z" },
        { 951868799, "2000-02-29T23:59:59Z" }, // divisible by 400: a leap year
        { 951868800, "2000-03-01T00:00:00Z" },
        { 1709251199, "2024-02-29T23:59:59Z" },
        { 1709251200, "2024-03-01T00:00:00Z" },
        { 1735689599, "2024-12-31T23:59:59Z" }, // day 366
        { 1735689600, "2025-01-01T00:00:00Z" },
        { 4107542399, "2100-02-28T23:59:59Z" }, // divisible by 100 only: no leap day
        { 4107542400, "2100-03-01T00:00:00Z" },
        { 253402300799, "9999-12-31T23:59:59Z" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(storage::format_utc_timestamp(c.seconds), c.text) << c.seconds;
}

namespace {

class ZephraStatus : public test_support::TempHomeTest {
protected:
    void SetUp() override
    {
        // The base has to run first, as it sets home and points HOME at it.
        TempHomeTest::SetUp();
        storage::register_zephra_status_commands(table);
        // Only the path is set; the folder does not exist until a write creates it.
        status = home / ".zephra/status";
    }
    CommandTable table;
    fs::path status;
};

}

TEST_F(ZephraStatus, FirstWriteCreatesTheFolderAndTheFile)
{
    ASSERT_EQ(table.call("write_zephra_status", json::object()), json(nullptr));
    auto text = read_whole_file(status / "brindlewick.json");
    ASSERT_TRUE(text);
    // The delimiter "re" is needed because the pattern itself contains a parenthesis followed by a
    // quote. regex_match covers the whole text, so even a trailing newline would fail.
    std::regex shape(
        R"re(\{\n  "app": "brindlewick",\n  "installed_version": "([^"]*)",\n  "last_seen": "(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"\n\})re");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(*text, m, shape)) << *text;
    EXPECT_EQ(m[1], app_info::version);
    EXPECT_EQ(m[2].str().size(), 20u);

    // The second write replaces the file.
    ASSERT_TRUE(table.call("write_zephra_status", json::object()));
    // One entry also shows that the atomic write left no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(status), fs::directory_iterator()), 1);
}

TEST_F(ZephraStatus, ReadCollectsTheReadableJsonFiles)
{
    // A missing folder reads as an empty list, and reading must not create it.
    EXPECT_EQ(table.call("read_zephra_status", json::object()), json("[]"));
    EXPECT_FALSE(fs::exists(home / ".zephra"));

    // This write also creates the folder; the streams below would otherwise fail to open without a
    // sign.
    ASSERT_TRUE(table.call("write_zephra_status", json::object()));
    std::ofstream(status / "other.json") << R"({"z": 1, "app": "other"})";
    std::ofstream(status / "notes.json") << "not json";
    std::ofstream(status / "status.JSON") << R"({"upper": true})";
    std::ofstream(status / ".json") << R"({"hidden": true})";
    std::ofstream(status / "readme.txt") << R"({"txt": true})";
    std::ofstream(status / "binary.json", std::ios::binary) << "\"\xff\"";
    std::ofstream(status / "number.json") << "42";
    fs::create_directories(status / "x.json");

    auto r = table.call("read_zephra_status", json::object());
    ASSERT_TRUE(r) << r.error();
    std::string text = r->get<std::string>();
    EXPECT_EQ(text.find('\n'), std::string::npos) << "compact";
    json values = json::parse(text);
    // The three are brindlewick.json, other.json and number.json, since any valid JSON value
    // counts, not just objects.
    ASSERT_EQ(values.size(), 3u) << text;
    std::multiset<std::string> got;
    for (const auto& v : values)
        got.insert(v.dump());
    EXPECT_EQ(got.count("42"), 1u);
    // Searched in the raw text because json sorts keys when parsing, which would hide the order.
    EXPECT_NE(text.find(R"({"z":1,"app":"other"})"), std::string::npos) << "other members' files keep their key order";
    EXPECT_NE(text.find(R"("app":"brindlewick")"), std::string::npos);
}

TEST_F(ZephraStatus, HomeProblemsAreErrors)
{
    std::ofstream(root / "plain") << "x";
    // The fixture's env keeps the value saved at its first set, so the original HOME is still
    // restored.
    env.set("HOME", (root / "plain").string());
    EXPECT_EQ(table.call("write_zephra_status", json::object()),
              CommandResult(std::unexpected(std::string("Not a directory (os error 20)"))));
    // Here stat fails on the path below a plain file, which the reader treats like a missing
    // folder.
    EXPECT_EQ(table.call("read_zephra_status", json::object()), json("[]"));
}
