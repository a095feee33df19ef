/*
 * Finds the programs and model files that speech needs, starting from the path of the running
 * executable. Each search tries the nearest place first, beside the executable, and then climbs
 * through the folder's ancestors looking for a development checkout. Only whisper-cli is also
 * sought on the search path, and only models in a store, which comes before all else. Nothing is
 * cached, so each call sees the files as they are at that moment.
 */
#include "speech/locate.h"

#include "common/child_process.h"
#include "common/environment.h"
#include "common/os_error.h"

#include <cstdlib>

#include <system_error>

namespace bw::speech {

namespace fs = std::filesystem;

namespace {

// A path that cannot be examined, for instance for lack of rights, counts as missing, and the
// search goes on.
bool present(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

// The folder and each of its ancestors in turn, up to the root.
template <typename Visit> std::optional<fs::path> search_upwards(const fs::path& folder, Visit visit)
{
    for (fs::path at = folder;; at = at.parent_path()) {
        if (auto found = visit(at))
            return found;
        // The root is its own parent, and a relative path ends up empty. Testing after the visit
        // lets the root have its turn: /opt/app visits /opt/app, /opt and then /.
        if (at == at.parent_path() || at.empty())
            return std::nullopt;
    }
}

std::optional<fs::path> first_if_exists(const fs::path& path)
{
    return present(path) ? std::optional(path) : std::nullopt;
}

}

std::expected<fs::path, std::string> current_executable()
{
    std::error_code error;
    // The kernel keeps this link to the running program's file, so the answer does not depend on
    // how the program was started.
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return std::unexpected(os_error_text(error.value()));
    return path;
}

std::expected<fs::path, std::string> executable_folder(const fs::path& executable)
{
    // A bare name such as "app" has no parent, and "/" is its own parent; neither gives a folder
    // to search from.
    if (!executable.has_parent_path() || executable.parent_path() == executable)
        return std::unexpected(std::string("no parent directory"));
    return executable.parent_path();
}

std::expected<fs::path, std::string> find_voxtrel(const fs::path& executable)
{
    auto folder = executable_folder(executable);
    if (!folder)
        return std::unexpected(folder.error());
    if (present(*folder / "voxtrel"))
        return *folder / "voxtrel";
    auto found = search_upwards(*folder, [](const fs::path& at) -> std::optional<fs::path> {
        std::error_code error;
        fs::directory_iterator entries(at / source_folder / "binaries", error);
        if (error)
            return std::nullopt;
        // Advancing with an error code keeps a read failure from throwing. Entries come in the
        // directory's own order, which is not sorted.
        for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
            if (error)
                return std::nullopt;
            if (it->path().filename().string().starts_with("voxtrel-"))
                return it->path();
        }
        return std::nullopt;
    });
    if (!found)
        return std::unexpected(std::string("voxtrel binary not found"));
    return *found;
}

std::string process_search_path()
{
    const char* path = std::getenv("PATH");
    return path ? std::string(path) : default_search_path();
}

std::expected<fs::path, std::string> find_whisper_cli(const fs::path& executable, std::string_view search_path)
{
    auto folder = executable_folder(executable);
    if (!folder)
        return std::unexpected(folder.error());
    if (present(*folder / "whisper-cli"))
        return *folder / "whisper-cli";
    auto found = search_upwards(*folder, [](const fs::path& at) {
        return first_if_exists(at / source_folder / "whisper-cpp/build/bin/whisper-cli");
    });
    if (!found) {
        // Relative entries (an empty one is the current folder) would depend on where the app was
        // started from, so only absolute folders are searched.
        std::string absolute;
        for (std::string_view dir : split_list(search_path)) {
            // For example, "/usr/bin::tools:/opt/bin" becomes "/usr/bin:/opt/bin".
            if (dir.starts_with('/'))
                absolute.append(absolute.empty() ? "" : ":").append(dir);
        }
        // In a PATH-style list an empty entry means the current folder, so when no absolute folder
        // is left there is no search.
        if (!absolute.empty()) {
            if (auto on_path = find_program("whisper-cli", absolute))
                found = *on_path;
        }
    }
    if (!found)
        return std::unexpected(std::string("whisper-cli binary not found"));
    return *found;
}

std::expected<fs::path, std::string>
find_whisper_model(const fs::path& executable, const std::optional<fs::path>& store, std::string_view model_name)
{
    std::string file_name = "ggml-" + std::string(model_name) + ".bin";
    const std::string base_name = "ggml-base.bin";
    const bool is_base = model_name == "base";
    // The store is asked for the exact model only. A miss is not yet a failure: the places below
    // are still tried.
    if (store && present(*store / file_name))
        return *store / file_name;

    auto folder = executable_folder(executable);
    if (!folder)
        return std::unexpected(folder.error());
    if (present(*folder / file_name))
        return *folder / file_name;
    if (!is_base && present(*folder / base_name))
        return *folder / base_name;
    auto found = search_upwards(*folder, [&](const fs::path& at) -> std::optional<fs::path> {
        fs::path models = at / source_folder / "whisper-cpp/models";
        if (present(models / file_name))
            return models / file_name;
        if (!is_base && present(models / base_name))
            return models / base_name;
        return std::nullopt;
    });
    if (!found)
        return std::unexpected("whisper model " + file_name + " not found. Download it in Settings → Voice.");
    return *found;
}

}
