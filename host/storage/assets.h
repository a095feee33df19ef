#pragma once

#include "core/command_table.h"

#include <expected>
#include <string>
#include <string_view>

namespace bw::storage {

// What the user sees of a stored file name: the part after the first underscore when everything
// before it is a run of at most 19 ASCII digits (possibly none), else the whole name.
std::string_view asset_display_name(std::string_view stored_name);

// A name argument must be one plain path component: not empty, not "." or "..", no "/" and no NUL.
std::expected<void, std::string> check_plain_name(std::string_view name);

// A path argument must be usable as given: not empty and without NUL (which the system would read
// as the end of a different, shorter path); `absolute` also demands a leading "/".
std::expected<void, std::string> check_path_argument(std::string_view path, bool absolute);

// list_assets, save_asset, rename_asset, delete_asset, read_file_bytes, write_text_file.
void register_asset_commands(CommandTable& table);

}
