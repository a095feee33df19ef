#pragma once

#include "core/command_table.h"
#include "storage/secret_store.h"

namespace bw::storage {

// The settings, asset, file, tech-stack and ecosystem-status commands. The project data commands are
// registered on their own because they need the event sink.
void register_storage_commands(CommandTable& table, SecretStore& secrets);

}
