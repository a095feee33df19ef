#pragma once

#include "core/command_table.h"

#include <functional>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace bw::shell::gtk {

// One entry of the dialog's file type menu: extensions without the dot, "*" for every file.
struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct OpenDialogOptions {
    std::optional<std::string> title;
    bool directory = false;
    bool multiple = false;
    std::vector<DialogFilter> filters;
    std::optional<std::string> default_path;
};

// The native open dialog. Answers null when cancelled, a path, or an array of paths with `multiple`.
void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options, std::function<void(CommandResult)> done);

}

namespace bw::args {

// `filters` of the open dialog: [{name, extensions: [string]}].
template <> struct Decoder<std::vector<shell::gtk::DialogFilter>> {
    static std::expected<std::vector<shell::gtk::DialogFilter>, std::string>
    decode(const nlohmann::json& value, std::string_view key, std::string_view command);
};

}
