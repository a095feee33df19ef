#pragma once

#include "core/command_table.h"
#include "core/host_interfaces.h"

#include <filesystem>
#include <string_view>

namespace bw::storage {

// The project's data folder: the project path joined with ".brindlewick", nothing normalised.
std::filesystem::path brindlewick_dir(std::string_view project_path);

// The instruction file for coding agents, written once into the data folder.
extern const std::string_view agent_instructions;

// init_project_dir, load_project_data, save_project_data (announced by "project-data-changed").
void register_project_data_commands(CommandTable& table, EventSink& events);

}
