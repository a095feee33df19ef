#include "storage/tech_stack.h"

#include "common/atomic_file.h"
#include "common/utf8.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace bw::storage {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// "Exists" means the metadata can be read, so a folder of the name counts; reading it then fails.
bool path_exists(const fs::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> read_text(const fs::path& path)
{
    if (!path_exists(path))
        return std::nullopt;
    auto text = read_whole_file(path);
    if (!text || !utf8::is_valid(*text))
        return std::nullopt;
    return std::move(*text);
}

std::optional<json> node_report(const fs::path& package_json)
{
    auto text = read_text(package_json);
    if (!text)
        return std::nullopt;
    json package = json::parse(*text, nullptr, false);
    if (package.is_discarded())
        return std::nullopt;
    json dependencies = json::object();
    if (package.is_object()) {
        // devDependencies come second, so an entry there replaces one of the same name.
        for (const char* member : { "dependencies", "devDependencies" }) {
            auto it = package.find(member);
            if (it != package.end() && it->is_object()) {
                for (const auto& [name, version] : it->items())
                    dependencies[name] = version;
            }
        }
    }
    json name = "";
    if (package.is_object() && package.contains("name") && package["name"].is_string())
        name = package["name"];
    return json { { "dependencies", dependencies }, { "name", name } };
}

}

std::string detect_tech_stack(std::string_view project_path)
{
    json report = json::object();
    // A path with a NUL byte names no folder the system could look at: nothing is detected.
    if (project_path.find('\0') != std::string_view::npos)
        return report.dump();
    fs::path root(project_path);

    if (auto node = node_report(root / "package.json"))
        report["node"] = std::move(*node);
    if (auto cargo = read_text(root / "Cargo.toml"))
        report["rust"] = { { "raw", *cargo } };
    for (const char* compose : { "docker-compose.yml", "docker-compose.yaml", "compose.yml" }) {
        if (path_exists(root / compose)) {
            report["docker"] = true;
            break;
        }
    }
    if (auto pyproject = read_text(root / "pyproject.toml"))
        report["python"] = { { "raw", *pyproject } };
    // Keys are kept in alphabetical order by the JSON object itself.
    return report.dump(-1, ' ', false, json::error_handler_t::replace);
}

void register_tech_stack_commands(CommandTable& table)
{
    table.add<std::string>("detect_tech_stack", Runs::Sync, { "projectPath" },
                           [](std::string project_path) -> std::expected<std::string, std::string> {
                               return detect_tech_stack(project_path);
                           });
}

}
