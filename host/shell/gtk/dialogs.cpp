#include "shell/gtk/dialogs.h"

namespace bw::shell::gtk {

namespace {

struct PendingDialog {
    GtkFileChooserNative* dialog;
    bool multiple;
    std::function<void(CommandResult)> done;
};

std::string string_option(const nlohmann::json& options, const char* key)
{
    auto it = options.find(key);
    return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool bool_option(const nlohmann::json& options, const char* key)
{
    auto it = options.find(key);
    return it != options.end() && it->is_boolean() && it->get<bool>();
}

void on_response(GtkNativeDialog* native, gint response, gpointer data)
{
    std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
    nlohmann::json answer = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
        nlohmann::json paths = nlohmann::json::array();
        for (GSList* it = files; it; it = it->next)
            paths.push_back(static_cast<const char*>(it->data));
        g_slist_free_full(files, g_free);
        if (pending->multiple)
            answer = paths;
        else if (!paths.empty())
            answer = paths[0];
    }
    pending->done(answer);
    g_object_unref(native);
}

}

void show_open_dialog(GtkWindow* parent, const nlohmann::json& options, std::function<void(CommandResult)> done)
{
    if (!options.is_object())
        return done(std::unexpected(std::string("dialog options must be an object")));
    bool directory = bool_option(options, "directory");
    bool multiple = bool_option(options, "multiple");
    std::string title = string_option(options, "title");
    if (title.empty())
        title = directory ? "Choose a folder" : "Choose files";

    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), parent, directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (std::string start = string_option(options, "defaultPath"); !start.empty())
        gtk_file_chooser_set_current_folder(chooser, start.c_str());

    if (auto filters = options.find("filters"); filters != options.end() && filters->is_array()) {
        for (const auto& entry : *filters) {
            if (!entry.is_object())
                continue;
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, string_option(entry, "name").c_str());
            if (auto extensions = entry.find("extensions"); extensions != entry.end() && extensions->is_array())
                for (const auto& extension : *extensions)
                    if (extension.is_string()) {
                        std::string name = extension.get<std::string>();
                        if (name == "*") {
                            gtk_file_filter_add_pattern(filter, "*");
                            continue;
                        }
                        // Patterns are case-sensitive; "PNG" files count as "png" ones.
                        for (auto convert : { g_ascii_strdown, g_ascii_strup }) {
                            gchar* cased = convert(name.c_str(), -1);
                            std::string pattern = std::string("*.") + cased;
                            g_free(cased);
                            gtk_file_filter_add_pattern(filter, pattern.c_str());
                        }
                    }
            gtk_file_chooser_add_filter(chooser, filter); // the chooser takes the filter
        }
    }

    auto* pending = new PendingDialog { dialog, multiple, std::move(done) };
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}
