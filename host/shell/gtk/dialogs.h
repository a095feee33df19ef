#pragma once

#include "core/command_table.h"

#include <functional>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

namespace bw::shell::gtk {

// The native open dialog. Options: title, directory, multiple, filters [{name, extensions}],
// defaultPath. Answers null when cancelled, a path, or an array of paths with `multiple`.
void show_open_dialog(GtkWindow* parent, const nlohmann::json& options, std::function<void(CommandResult)> done);

}
