#pragma once

#include "core/command_table.h"

#include <expected>
#include <string>
#include <string_view>

namespace bw::storage {

// What the user sees of a stored file name: the part after the first underscore when everything
// before it is a run of at most 19 ASCII digits (possibly none), else the whole name.
std::string_view asset_display_name(std::string_view stored_name);

// list_assets, save_asset, rename_asset, delete_asset.
void register_asset_commands(CommandTable& table);

}
