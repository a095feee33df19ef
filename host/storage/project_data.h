#pragma once

#include "common/file_watcher.h"
#include "core/command_table.h"
#include "core/host_interfaces.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace bw::storage {

// The project's data folder: the project path joined with ".brindlewick", nothing normalised.
std::filesystem::path brindlewick_dir(std::string_view project_path);

// The instruction file for coding agents, written once into the data folder.
extern const std::string_view agent_instructions;

// The error of a save that names the text it expects to replace when the file holds something else.
extern const std::string_view changed_on_disk_error;

// init_project_dir, load_project_data, save_project_data (announced by "project-data-changed") and
// backup_project_data. With a watcher, the data file of every project that is loaded or saved is
// watched, and a change that another program makes to it is announced the same way.
void register_project_data_commands(CommandTable& table, EventSink& events, FileWatcher* watcher = nullptr);

// A watcher that announces outside changes of project data files to every window.
std::expected<std::unique_ptr<FileWatcher>, std::string> create_project_data_watcher(EventSink& events);

}
