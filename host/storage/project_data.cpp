#include "storage/project_data.h"

#include "common/atomic_file.h"
#include "common/os_error.h"
#include "common/utf8.h"

#include <chrono>
#include <ctime>
#include <sys/stat.h>
#include <system_error>

namespace bw::storage {

namespace fs = std::filesystem;

const std::string_view agent_instructions =
    "# Brindlewick Projektdaten\n"
    "\n"
    "Dieses Verzeichnis enthält Brindlewick-Projektdaten.\n"
    "\n"
    "## Dateien\n"
    "- `project.json` - Roadmap (Phasen, Tasks) und Notizen\n"
    "\n"
    "## Tasks bearbeiten\n"
    "- Tasks in `project.json` unter `items[]`\n"
    "- Task abhaken: `\"completed\": true` setzen und `\"updatedAt\"` auf aktuelles ISO-Datum\n"
    "- Neue Tasks: Objekt zu `items[]` hinzufügen mit allen Feldern (id, title, type, priority, phase, completed, "
    "etc.)\n"
    "- Struktur NICHT ändern, nur Werte modifizieren\n";

const std::string_view changed_on_disk_error = "project.json changed on disk since it was read";

namespace {

using Void = std::expected<void, std::string>;
using Text = std::expected<std::string, std::string>;

// The answer of load_project_data for a file: its text, "null" when there is none, or the error.
Text current_text(const fs::path& file)
{
    struct stat st { };
    if (::stat(file.c_str(), &st) != 0)
        return std::string("null");
    auto text = read_whole_file(file);
    if (!text)
        return std::unexpected(text.error());
    if (!utf8::is_valid(*text))
        return std::unexpected(std::string("stream did not contain valid UTF-8"));
    return text;
}

// "project.backup-20250102-030405.json", or with "-2", "-3" … when that name is taken.
std::expected<std::string, std::string> copy_to_backup(const fs::path& file)
{
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc {};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    for (int attempt = 1; attempt < 1000; ++attempt) {
        std::string name =
            std::string("project.backup-") + stamp + (attempt > 1 ? "-" + std::to_string(attempt) : "") + ".json";
        std::error_code ec;
        fs::copy_file(file, file.parent_path() / name, fs::copy_options::none, ec);
        if (!ec)
            return name;
        if (ec != std::errc::file_exists)
            return std::unexpected(os_error_text(ec.value()));
    }
    return std::unexpected(os_error_text(EEXIST));
}

fs::path data_file(std::string_view project_path)
{
    return brindlewick_dir(project_path) / "project.json";
}

Void create_data_dir(std::string_view project_path)
{
    std::error_code ec;
    fs::create_directories(brindlewick_dir(project_path), ec);
    if (ec)
        return std::unexpected(os_error_text(ec.value()));
    return {};
}

}

fs::path brindlewick_dir(std::string_view project_path)
{
    return fs::path(project_path) / ".brindlewick";
}

std::expected<std::unique_ptr<FileWatcher>, std::string> create_project_data_watcher(EventSink& events)
{
    return create_file_watcher(
        [&events](const std::string& project_path) { events.emit_all("project-data-changed", project_path); });
}

void register_project_data_commands(CommandTable& table, EventSink& events, FileWatcher* watcher)
{
    table.add<PathArgument>("init_project_dir", Runs::Sync, { "projectPath" }, [](PathArgument project) -> Void {
        const std::string& project_path = project.value;
        if (auto created = create_data_dir(project_path); !created)
            return created;
        fs::path instructions = brindlewick_dir(project_path) / "CLAUDE.md";
        struct stat st { };
        if (::lstat(instructions.c_str(), &st) == 0)
            return {}; // whatever is there stays, even if the user edited it
        return write_file_atomically(instructions, agent_instructions);
    });

    table.add<PathArgument>(
        "load_project_data", Runs::Sync, { "projectPath" }, [watcher](PathArgument project) -> Text {
            const std::string& project_path = project.value;
            fs::path file = data_file(project_path);
            Text text = current_text(file);
            if (watcher) {
                if (text)
                    watcher->record_content(file, *text == "null" ? std::nullopt : std::optional(*text));
                // A project without a data folder yet is watched from its first save on.
                (void)watcher->watch(file, project_path);
            }
            return text;
        });

    table.add<PathArgument, std::string, std::optional<std::string>>(
        "save_project_data", Runs::Sync, { "projectPath", "data", "expectedData" },
        [&events, watcher](PathArgument project, std::string data, std::optional<std::string> expected) -> Void {
            const std::string& project_path = project.value;
            fs::path file = data_file(project_path);
            // A writer that names the text it last read is refused when someone else wrote since, so
            // that it can merge instead of replacing their change. Checked once up front, and again
            // once the new text is on disk just before it replaces the file: a coding agent may write
            // while the new text is being flushed, which takes long enough to be hit.
            auto unchanged = [&]() -> Void {
                if (!expected)
                    return {};
                Text now = current_text(file);
                if (!now)
                    return std::unexpected(now.error());
                if (*now != *expected)
                    return std::unexpected(std::string(changed_on_disk_error));
                return {};
            };
            if (auto checked = unchanged(); !checked)
                return checked;
            if (auto created = create_data_dir(project_path); !created)
                return created;
            // Announced before the write, so that the watcher never takes this write for someone else's.
            if (watcher)
                watcher->begin_write(file, data);
            // Replaced through a temporary file, so a crash or a full disk never leaves half a document.
            auto written = write_file_atomically(file, data, std::nullopt, unchanged);
            if (watcher) {
                watcher->end_write(file, written.has_value());
                if (written)
                    (void)watcher->watch(file, project_path);
            }
            if (!written)
                return written;
            events.emit_all("project-data-changed", project_path);
            return {};
        });

    table.add<PathArgument>("backup_project_data", Runs::Sync, { "projectPath" },
                            [](PathArgument project) { return copy_to_backup(data_file(project.value)); });
}

}
