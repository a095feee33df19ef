#include "storage/storage_commands.h"

#include "storage/app_settings.h"
#include "storage/assets.h"
#include "storage/file_commands.h"
#include "storage/tech_stack.h"
#include "storage/zephra_status.h"

namespace bw::storage {

void register_storage_commands(CommandTable& table, SecretStore& secrets)
{
    register_settings_commands(table, secrets);
    register_asset_commands(table);
    register_file_commands(table);
    register_tech_stack_commands(table);
    register_zephra_status_commands(table);
}

}
