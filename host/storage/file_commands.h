#pragma once

#include "core/command_table.h"

namespace bw::storage {

// The UI's plain file access: read_file_bytes (previews, imports, thumbnails; at most
// byte_array_size_limit bytes of a regular file) and write_text_file (replaces a file whole).
void register_file_commands(CommandTable& table);

}
