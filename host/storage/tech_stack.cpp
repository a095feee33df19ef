#include "storage/tech_stack.h"

#include "common/safe_read.h"
#include "common/utf8.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace bw::storage {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// package.json, Cargo.toml and pyproject.toml are small; a larger one is left out of the report.
constexpr std::size_t tech_stack_file_limit = 1u << 20;

// "Exists" means the metadata can be read, so a folder of the name counts; reading it then fails.
bool path_exists(const fs::path& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0;
}

// The folder a path finally names, with every link resolved; nullopt when it cannot be resolved.
std::optional<std::string> resolved(const fs::path& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return std::nullopt;
    std::string out(real);
    std::free(real);
    return out;
}

// The text of a file in the project folder. These files go into prompts for coding agents, so a link
// that leads out of the project (to ~/.ssh/id_rsa, say) is skipped like a missing file, and so is
// anything that is not a regular file of a sensible size.
std::optional<std::string> read_text(const fs::path& root, const char* name)
{
    fs::path path = root / name;
    if (!path_exists(path))
        return std::nullopt;
    auto real_root = resolved(root);
    auto real_file = resolved(path);
    if (!real_root || !real_file || !real_file->starts_with(*real_root == "/" ? "/" : *real_root + "/"))
        return std::nullopt;
    auto text = read_regular_file(*real_file, tech_stack_file_limit);
    if (!text || !utf8::is_valid(*text))
        return std::nullopt;
    return std::move(*text);
}

std::optional<json> node_report(const fs::path& root)
{
    auto text = read_text(root, "package.json");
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

    if (auto node = node_report(root))
        report["node"] = std::move(*node);
    if (auto cargo = read_text(root, "Cargo.toml"))
        report["rust"] = { { "raw", *cargo } };
    for (const char* compose : { "docker-compose.yml", "docker-compose.yaml", "compose.yml" }) {
        if (path_exists(root / compose)) {
            report["docker"] = true;
            break;
        }
    }
    if (auto pyproject = read_text(root, "pyproject.toml"))
        report["python"] = { { "raw", *pyproject } };
    // Keys are kept in alphabetical order by the JSON object itself.
    return report.dump(-1, ' ', false, json::error_handler_t::replace);
}

void register_tech_stack_commands(CommandTable& table)
{
    table.add<PathArgument>("detect_tech_stack", Runs::Sync, { "projectPath" },
                            [](PathArgument project) -> std::expected<std::string, std::string> {
                                return detect_tech_stack(project.value);
                            });
}

}
