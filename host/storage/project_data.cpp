#include "storage/project_data.h"

#include "common/atomic_file.h"
#include "common/os_error.h"
#include "common/utf8.h"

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
    "- Neue Tasks: Objekt zu `items[]` hinzufügen mit allen Feldern (id, title, type, priority, phase, completed, etc.)\n"
    "- Struktur NICHT ändern, nur Werte modifizieren\n";

namespace {

using Void = std::expected<void, std::string>;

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

void register_project_data_commands(CommandTable& table, EventSink& events)
{
    table.add<std::string>("init_project_dir", Runs::Sync, { "projectPath" }, [](std::string project_path) -> Void {
        if (auto created = create_data_dir(project_path); !created)
            return created;
        fs::path instructions = brindlewick_dir(project_path) / "CLAUDE.md";
        struct stat st {};
        if (::lstat(instructions.c_str(), &st) == 0)
            return {}; // whatever is there stays, even if the user edited it
        return write_file_atomically(instructions, agent_instructions);
    });

    table.add<std::string>("load_project_data", Runs::Sync, { "projectPath" },
                           [](std::string project_path) -> std::expected<std::string, std::string> {
                               fs::path file = data_file(project_path);
                               struct stat st {};
                               if (::stat(file.c_str(), &st) != 0)
                                   return std::string("null");
                               auto text = read_whole_file(file);
                               if (!text)
                                   return std::unexpected(text.error());
                               if (!utf8::is_valid(*text))
                                   return std::unexpected(std::string("stream did not contain valid UTF-8"));
                               return text;
                           });

    table.add<std::string, std::string>(
        "save_project_data", Runs::Sync, { "projectPath", "data" },
        [&events](std::string project_path, std::string data) -> Void {
            if (auto created = create_data_dir(project_path); !created)
                return created;
            // Replaced through a temporary file, so a crash or a full disk never leaves half a document.
            if (auto written = write_file_atomically(data_file(project_path), data); !written)
                return written;
            events.emit_all("project-data-changed", project_path);
            return {};
        });
}

}
