/*
 * Checks the text that the detect_tech_stack command answers for small project folders built on
 * the spot. A table of cases gives the files and folders to create and the exact report expected;
 * the fixture writes them below the temporary root, runs the command and returns its string. Since
 * strings are compared, key order and compact spacing are part of what is checked. A second test
 * covers paths that lead to no project and a path that is refused.
 */
#include "storage/tech_stack.h"

#include "temp_home.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

using namespace bw;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class TechStack : public test_support::TempHomeTest {
protected:
    // Writes the fixture files into a fresh project folder and answers the report text.
    std::string detect(const std::map<std::string, std::string>& files, const std::vector<std::string>& folders = {})
    {
        // The counter gives each call its own folder (proj1, proj2 and so on), so files of one
        // case cannot show up in the report of the next.
        fs::path project = root / ("proj" + std::to_string(++m_count));
        fs::create_directories(project);
        // Binary mode and std::string content keep the bytes as given, including the invalid \xff
        // of the last case.
        for (const auto& [name, content] : files)
            std::ofstream(project / name, std::ios::binary) << content;
        for (const auto& name : folders)
            fs::create_directories(project / name);
        CommandTable table;
        storage::register_tech_stack_commands(table);
        auto r = table.call("detect_tech_stack", { { "projectPath", project.string() } });
        // A failed call is recorded here without stopping the test, and the empty string returned
        // then matches no expected report, as the smallest one is "{}".
        EXPECT_TRUE(r) << r.error();
        return r ? r->get<std::string>() : "";
    }

private:
    int m_count = 0;
};

}

TEST_F(TechStack, ReportsFromFixtureFolders)
{
    // Files map a name to its content, while folders are created under names a manifest would
    // have. In the join case "vite" is "4" under dependencies and "^5.0.0" under devDependencies,
    // and the report keeps the latter.
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        std::vector<std::string> folders;
        std::string report;
    } cases[] = {
        { "nothing", {}, {}, "{}" },
        { "only compose.yml", { { "compose.yml", "services: {}" } }, {}, R"({"docker":true})" },
        { "later compose names count too", { { "docker-compose.yaml", "" } }, {}, R"({"docker":true})" },
        { "dev dependencies join and replace, keys sorted",
          { { "package.json", R"({"name": "web", "dependencies": {"react": "^18.2.0", "vite": "4"},
                                  "devDependencies": {"vitest": "^1.0.0", "vite": "^5.0.0"}})" } },
          {},
          R"({"node":{"dependencies":{"react":"^18.2.0","vite":"^5.0.0","vitest":"^1.0.0"},"name":"web"}})" },
        { "values are copied unchanged",
          { { "package.json", R"({"dependencies": {"x": {"version": 1}}, "name": 7})" } },
          {},
          R"({"node":{"dependencies":{"x":{"version":1}},"name":""}})" },
        { "no name, dependencies not an object",
          { { "package.json", R"({"dependencies": ["a"]})" } },
          {},
          R"({"node":{"dependencies":{},"name":""}})" },
        { "package.json that is not JSON leaves the others alone",
          { { "package.json", "{ \"name\": " }, { "Cargo.toml", "" }, { "docker-compose.yml", "" } },
          {},
          R"({"docker":true,"rust":{"raw":""}})" },
        { "raw manifests, all keys in order",
          { { "Cargo.toml", "[package]\nname = \"x\"\n" },
            { "pyproject.toml", "[project]\nname = \"ü\"\n" },
            { "package.json", "[]" } },
          {},
          R"({"node":{"dependencies":{},"name":""},"python":{"raw":"[project]\nname = \"ü\"\n"},"rust":{"raw":"[package]\nname = \"x\"\n"}})" },
        { "folders of those names: docker counts, the rest is left out",
          {},
          { "package.json", "Cargo.toml", "pyproject.toml", "compose.yml" },
          R"({"docker":true})" },
        { "manifest that is not UTF-8 is left out", { { "Cargo.toml", "name = \"\xff\"" } }, {}, "{}" },
    };
    // The case's description is printed on a mismatch, and the remaining cases still run.
    for (const auto& c : cases)
        EXPECT_EQ(detect(c.files, c.folders), c.report) << c.what;
}

TEST_F(TechStack, NeverFails)
{
    CommandTable table;
    storage::register_tech_stack_commands(table);
    // json("{}") is a JSON string holding two characters, not an empty object, because the command
    // answers its report as text. In the refused path below, the explicit length 9 (4 + 1 + 4)
    // keeps the NUL and what follows; without it the string would end at "/tmp".
    for (const auto& path : { (root / "missing").string(), std::string() })
        EXPECT_EQ(table.call("detect_tech_stack", { { "projectPath", path } }), json("{}"));
    // A path argument with a NUL is refused like everywhere else (file_access_test.cpp).
    EXPECT_FALSE(table.call("detect_tech_stack", { { "projectPath", std::string("/tmp\0/etc", 9) } }));
}
