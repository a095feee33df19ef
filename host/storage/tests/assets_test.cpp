#include "storage/assets.h"

#include "common/atomic_file.h"
#include "temp_home.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sys/stat.h>

using namespace bw;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class Assets : public test_support::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        storage::register_asset_commands(table);
        project = (root / "proj").string();
        assets = root / "proj/.brindlewick/assets";
    }

    void place(const std::string& name, const std::string& content, std::time_t mtime)
    {
        fs::create_directories(assets);
        std::ofstream(assets / name, std::ios::binary) << content;
        timespec times[2] = { { mtime, 0 }, { mtime, 0 } };
        ::utimensat(AT_FDCWD, (assets / name).c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    json list()
    {
        auto r = table.call("list_assets", { { "projectPath", project } });
        EXPECT_TRUE(r) << r.error();
        return r ? json::parse(r->get<std::string>()) : json();
    }
    std::vector<std::string> names_on_disk()
    {
        std::vector<std::string> names;
        if (fs::exists(assets))
            for (const auto& e : fs::directory_iterator(assets))
                names.push_back(e.path().filename().string());
        std::ranges::sort(names);
        return names;
    }
    CommandResult save(const std::string& filename, std::vector<std::uint8_t> data)
    {
        return table.call("save_asset", { { "projectPath", project }, { "filename", filename }, { "data", data } });
    }
    CommandResult rename(const std::string& old_name, const std::string& new_display_name)
    {
        return table.call(
            "rename_asset",
            { { "projectPath", project }, { "oldName", old_name }, { "newDisplayName", new_display_name } });
    }

    CommandTable table;
    std::string project;
    fs::path assets;
};

CommandResult error(const std::string& text)
{
    return std::unexpected(text);
}

}

TEST(AssetDisplayName, DigitPrefixOfAtMostNineteenDigits)
{
    struct Case {
        std::string stored;
        std::string shown;
    } cases[] = {
        { "1700000000000_image.png", "image.png" },
        { "1234567890123456789_a.png", "a.png" }, // 19 digits
        { "12345678901234567890_a.png", "12345678901234567890_a.png" }, // 20 digits: no prefix
        { "_leading.txt", "leading.txt" }, // an empty run counts
        { "1_2_3.txt", "2_3.txt" }, // only the first underscore
        { "12a_b.txt", "12a_b.txt" },
        { "notes.txt", "notes.txt" },
        { "123", "123" },
        { "١٢٣_arabic-digits.txt", "١٢٣_arabic-digits.txt" }, // ASCII digits only
    };
    for (const auto& c : cases)
        EXPECT_EQ(storage::asset_display_name(c.stored), c.shown) << c.stored;
}

TEST_F(Assets, ListWithoutAFolderIsEmptyAndCreatesNothing)
{
    EXPECT_EQ(table.call("list_assets", { { "projectPath", project } }), json("[]"));
    EXPECT_FALSE(fs::exists(root / "proj"));
}

TEST_F(Assets, ListShowsPlainFilesNewestFirstWithTheirRecords)
{
    place("1700000000000_Old.PNG", "12345", 1000);
    place("hand-placed.tar.gz", "x", 3000);
    place("12345678901234567890_long.md", "", 2000);
    place("noext", "ab", 500);
    fs::create_directories(assets / "folder.png");
    fs::create_symlink(assets / "noext", assets / "link-to-file");
    fs::create_symlink(assets / "gone", assets / "dangling");
    place(".bw-save-k3j4h5g6", "left by a killed save", 4000);
    std::ofstream(assets / std::string("bad\xff.txt")) << "";
    timespec old_times[2] = { { 10, 0 }, { 10, 0 } };
    ::utimensat(AT_FDCWD, (assets / "bad\xff.txt").c_str(), old_times, 0);

    json expected = json::parse(R"([
      {"displayName": "hand-placed.tar.gz", "ext": "gz", "name": "hand-placed.tar.gz", "path": ".brindlewick/assets/hand-placed.tar.gz", "size": 1},
      {"displayName": "12345678901234567890_long.md", "ext": "md", "name": "12345678901234567890_long.md", "path": ".brindlewick/assets/12345678901234567890_long.md", "size": 0},
      {"displayName": "Old.PNG", "ext": "png", "name": "1700000000000_Old.PNG", "path": ".brindlewick/assets/1700000000000_Old.PNG", "size": 5},
      {"displayName": "link-to-file", "ext": "", "name": "link-to-file", "path": ".brindlewick/assets/link-to-file", "size": 2},
      {"displayName": "noext", "ext": "", "name": "noext", "path": ".brindlewick/assets/noext", "size": 2},
      {"displayName": "bad\ufffd.txt", "ext": "txt", "name": "bad\ufffd.txt", "path": ".brindlewick/assets/bad\ufffd.txt", "size": 0}
    ])");
    // The link and its target share a modification time; their relative order is the folder's.
    json got = list();
    ASSERT_EQ(got.size(), expected.size()) << got.dump(2);
    if (got[3]["name"] == "noext")
        std::swap(got[3], got[4]);
    EXPECT_EQ(got, expected);
    auto text = table.call("list_assets", { { "projectPath", project } })->get<std::string>();
    EXPECT_TRUE(text.starts_with(R"([{"displayName":"hand-placed.tar.gz","ext":"gz","name")")) << text;
}

TEST_F(Assets, SaveStoresUnderATimePrefixAndReusesTheSameFile)
{
    auto first = save("image.png", { 1, 2, 3 });
    ASSERT_TRUE(first) << first.error();
    std::string path = first->get<std::string>();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(path, m, std::regex(R"(\.brindlewick/assets/(\d{13})_image\.png)"))) << path;
    EXPECT_EQ(*read_whole_file(root / "proj" / path), std::string("\x01\x02\x03", 3));

    // Same name and size: nothing written, same path. Another size: a second stored file.
    EXPECT_EQ(save("image.png", { 9, 9, 9 }), json(path));
    EXPECT_EQ(names_on_disk().size(), 1u);
    auto second = save("image.png", { 1, 2 });
    ASSERT_TRUE(second);
    EXPECT_NE(second->get<std::string>(), path);
    EXPECT_EQ(names_on_disk().size(), 2u);

    // A hand-placed file without prefix is reused by its whole name; a folder is never reused.
    place("plain.txt", "abc", 100);
    EXPECT_EQ(save("plain.txt", { 'x', 'y', 'z' }), json(".brindlewick/assets/plain.txt"));
    fs::create_directories(assets / "5_dir.bin");
    struct stat dir_st { };
    ASSERT_EQ(::stat((assets / "5_dir.bin").c_str(), &dir_st), 0);
    auto dir_named = save("dir.bin", std::vector<std::uint8_t>(static_cast<std::size_t>(dir_st.st_size), 0));
    ASSERT_TRUE(dir_named);
    EXPECT_NE(dir_named->get<std::string>(), ".brindlewick/assets/5_dir.bin");
}

TEST_F(Assets, RenameKeepsTheDigitPrefix)
{
    place("1700000000000_a.png", "a", 100);
    place("hand.txt", "h", 100);
    place("12345678901234567890_x.md", "x", 100);
    struct Case {
        std::string old_name, new_display, new_name;
    } cases[] = {
        { "1700000000000_a.png", "b.png", "1700000000000_b.png" },
        { "hand.txt", "renamed.txt", "renamed.txt" },
        { "12345678901234567890_x.md", "y.md", "y.md" },
        { "renamed.txt", "renamed.txt", "renamed.txt" }, // onto itself: nothing to do
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rename(c.old_name, c.new_display), json(".brindlewick/assets/" + c.new_name)) << c.old_name;
        EXPECT_TRUE(fs::exists(assets / c.new_name));
    }
    EXPECT_EQ(names_on_disk(), (std::vector<std::string> { "1700000000000_b.png", "renamed.txt", "y.md" }));
}

TEST_F(Assets, RenameRefusesMissingFilesAndOccupiedNames)
{
    place("1_a.txt", "first", 100);
    place("1_b.txt", "second", 100);
    EXPECT_EQ(rename("1_missing.txt", "c.txt"), error("File not found"));
    auto r = rename("1_a.txt", "b.txt");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "A file named \"1_b.txt\" already exists");
    EXPECT_EQ(*read_whole_file(assets / "1_a.txt"), "first");
    EXPECT_EQ(*read_whole_file(assets / "1_b.txt"), "second");
}

TEST_F(Assets, DeleteRemovesOnlyExistingFiles)
{
    place("1_a.txt", "a", 100);
    EXPECT_EQ(table.call("delete_asset", { { "projectPath", project }, { "name", "1_a.txt" } }), json(nullptr));
    EXPECT_TRUE(names_on_disk().empty());
    EXPECT_EQ(table.call("delete_asset", { { "projectPath", project }, { "name", "1_a.txt" } }),
              error("File not found"));
}

TEST_F(Assets, NamesThatAreNotOnePlainComponentTouchNothing)
{
    // Something outside the asset folder that a path-walking name would reach.
    fs::create_directories(root / "proj/.brindlewick");
    std::ofstream(root / "proj/.brindlewick/victim") << "keep";
    std::string bad_names[] = { "", ".", "..", "../victim", "a/b", "/etc/passwd", std::string("a\0b", 3), "x/" };
    for (const auto& name : bad_names) {
        SCOPED_TRACE(json(name).dump());
        auto calls = {
            save(name, { 1 }),
            rename(name, "new.txt"),
            rename("victim", name),
            table.call("delete_asset", { { "projectPath", project }, { "name", name } }),
        };
        for (const auto& r : calls) {
            ASSERT_FALSE(r);
            EXPECT_TRUE(r.error().starts_with("Invalid file name ")) << r.error();
        }
        EXPECT_FALSE(fs::exists(assets)) << "the asset folder was created for a bad name";
        EXPECT_EQ(*read_whole_file(root / "proj/.brindlewick/victim"), "keep");
    }
    auto r = table.call("list_assets", { { "projectPath", "" } });
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Invalid path")) << r.error();
}
