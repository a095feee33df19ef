#pragma once

#include "core/command_table.h"

#include <string>
#include <string_view>

namespace bw::storage {

// What the well-known files in the root of a project folder tell about its technology, as compact
// JSON text: "docker", "node" (package name and dependencies), "python" and "rust" (raw manifests).
// Never fails: an unreadable or malformed file only leaves its key out.
std::string detect_tech_stack(std::string_view project_path);

// detect_tech_stack.
void register_tech_stack_commands(CommandTable& table);

}
