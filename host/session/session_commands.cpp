/*
 * Binds the session commands to the store and the window host. Each entry names its parameters and
 * says whether it runs on a worker or synchronously, and its handler answers with a value or an
 * error text. The handlers hold references to the store and the window host, so both must outlive
 * the table's use of them. Labels and terminal ids that arrive with a save are checked before the
 * store sees them.
 */
#include "session/session_commands.h"

#include "core/windows.h"

namespace bw::session {

namespace {

// Judges the label by window_number alone and turns a refusal into the error text that the caller
// passes on.
std::expected<void, std::string> check_label(std::string_view label)
{
    if (!window_number(label))
        return std::unexpected("there is no window labelled " + std::string(label));
    return {};
}

}

void register_session_commands(CommandTable& table, SessionStore& store, WindowHost& windows)
{
    // Waits until the session file has been read, so it runs on a worker.
    table.add<std::string>("get_restored_window_state", Runs::Async, { "label" },
                           [&store](std::string label) -> std::expected<nlohmann::json, std::string> {
                               // The error is wrapped anew because this handler returns JSON,
                               // whereas check_label returns no value.
                               if (auto checked = check_label(label); !checked)
                                   return std::unexpected(checked.error());
                               return store.restored_window(label);
                           });

    // Looks at folders, which may wait on a hung mount, so it runs on a worker.
    table.add<std::string>(
        "get_saved_tab", Runs::Async, { "terminalId" },
        [&store](std::string id) -> std::expected<nlohmann::json, std::string> { return store.saved_tab(id); });

    table.add<>("open_restored_windows", Runs::Sync, {},
                [&store, &windows]() -> std::expected<std::vector<std::string>, std::string> {
                    auto open =
                        [&windows](
                            const std::optional<WindowGeometry>& geometry) -> std::expected<std::string, std::string> {
                        // The window list is fetched on each call rather than once, so the choice
                        // of the next label can take account of windows opened earlier in the same
                        // restore.
                        std::string label = next_window_label(windows.list_windows());
                        WindowOptions options { .label = label, .title = window_title(label), .geometry = geometry };
                        // The label is handed back only once the window was created; a failure
                        // reaches the store as an error instead.
                        if (auto created = windows.create_window(options); !created)
                            return std::unexpected(created.error());
                        return label;
                    };
                    // The main window is given its geometry rather than created, and no result is
                    // reported to the store.
                    auto place_main = [&windows](const WindowGeometry& geometry) {
                        windows.set_window_geometry("main", geometry);
                    };
                    return store.open_restored_windows(open, place_main);
                });

    table.add<std::string, JsonObject>(
        "save_window_session", Runs::Sync, { "label", "state" },
        [&store](std::string label, JsonObject state) -> std::expected<void, std::string> {
            // Both sides have the same result type, so the failed check can be returned as it is.
            if (auto checked = check_label(label); !checked)
                return checked;
            return store.save_window_state(label, std::move(state.value));
        });

    table.add<std::string, std::string>(
        "save_terminal_output", Runs::Sync, { "terminalId", "output" },
        [&store](std::string id, std::string output) -> std::expected<void, std::string> {
            // Refused before the store is called, so no output is saved under an empty key.
            if (id.empty())
                return std::unexpected(std::string("a terminal id must not be empty"));
            store.save_output(id, output);
            return {};
        });
}

}
