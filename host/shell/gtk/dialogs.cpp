/*
 * Shows the native file chooser without blocking the caller, and decodes the list of filters it
 * offers. show_open_dialog builds the chooser from its options, connects the response handler and
 * returns; the choice arrives later, when GTK emits the response and the handler passes it to
 * `done`. A heap-allocated record carries the callback from one to the other. The decoder stands
 * apart from this path and turns JSON into the filter values that the options hold.
 */
#include "shell/gtk/dialogs.h"

#include <algorithm>
#include <memory>

namespace bw::shell::gtk {

namespace {

struct PendingDialog {
    GtkFileChooserNative* dialog;
    bool multiple;
    std::function<void(CommandResult)> done;
};

void on_response(GtkNativeDialog* native, gint response, gpointer data)
{
    // The record becomes owned again here and is freed when the handler ends, so the handler must
    // run once per dialog.
    std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
    nlohmann::json answer = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
        nlohmann::json paths = nlohmann::json::array();
        for (GSList* it = files; it; it = it->next)
            paths.push_back(static_cast<const char*>(it->data));
        g_slist_free_full(files, g_free);
        // With `multiple`, one chosen file still gives an array, ["/a"]; without it the answer is
        // the bare string "/a".
        if (pending->multiple)
            answer = paths;
        else if (!paths.empty())
            answer = paths[0];
    }
    pending->done(answer);
    // Drops the reference that gtk_file_chooser_native_new gave; it had to last until now, since
    // GTK does not keep a native dialog alive for the caller.
    g_object_unref(native);
}

}

void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options, std::function<void(CommandResult)> done)
{
    std::string title = options.title.value_or("");
    if (title.empty())
        title = options.directory ? "Choose a folder" : "Choose files";

    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), parent, options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, options.multiple);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (options.default_path && !options.default_path->empty())
        gtk_file_chooser_set_current_folder(chooser, options.default_path->c_str());

    for (const auto& entry : options.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, entry.name.c_str());
        for (const auto& name : entry.extensions) {
            if (name == "*") {
                gtk_file_filter_add_pattern(filter, "*");
                continue;
            }
            // Patterns are case-sensitive; "PNG" files count as "png" ones.
            for (auto convert : { g_ascii_strdown, g_ascii_strup }) {
                // "Png" adds "*.png" and "*.PNG"; each converted string is a new allocation,
                // copied into `pattern` and then freed.
                gchar* cased = convert(name.c_str(), -1);
                std::string pattern = std::string("*.") + cased;
                g_free(cased);
                gtk_file_filter_add_pattern(filter, pattern.c_str());
            }
        }
        gtk_file_chooser_add_filter(chooser, filter); // the chooser takes the filter
    }

    auto* pending = new PendingDialog { dialog, options.multiple, std::move(done) };
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}

namespace bw::args {

std::expected<std::vector<shell::gtk::DialogFilter>, std::string>
Decoder<std::vector<shell::gtk::DialogFilter>>::decode(const nlohmann::json& value, std::string_view key,
                                                       std::string_view command)
{
    static constexpr std::string_view expected = "an array of filters {name: string, extensions: [string]}";
    if (!value.is_array())
        return std::unexpected(type_error(key, command, expected, value));
    std::vector<shell::gtk::DialogFilter> out;
    for (const auto& entry : value) {
        auto name = entry.is_object() ? entry.find("name") : entry.end();
        auto extensions = entry.is_object() ? entry.find("extensions") : entry.end();
        // The tests run left to right, so no iterator is dereferenced before it is known to point
        // at a member. One bad entry rejects the whole list: extensions ["png", 3] fail, while an
        // empty array passes.
        if (!entry.is_object() || name == entry.end() || !name->is_string() || extensions == entry.end() ||
            !extensions->is_array() || !std::ranges::all_of(*extensions, [](const auto& e) { return e.is_string(); }))
            return std::unexpected(type_error(key, command, expected, entry));
        out.push_back({ name->get<std::string>(), extensions->get<std::vector<std::string>>() });
    }
    return out;
}

}
