#pragma once

#include "core/command_table.h"
#include "storage/secret_store.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bw::storage {

// The application's per-user folder (named after the bundle identifier inside the user's data
// folder), created with its missing parents, joined with "settings.json".
std::expected<std::filesystem::path, std::string> app_settings_path();

// The settings document as text ("null" when there is no file). A JSON object gets the API keys of
// the secret store merged in and is answered with two-space indentation; other text is answered as
// it is.
std::expected<std::string, std::string> load_app_settings(SecretStore& secrets);

// The error of a save whose expected text no longer matches the file.
extern const std::string_view settings_changed_error;

// Replaces the settings file. The API keys of a JSON object go to the secret store (an empty key
// deletes the stored one) and are left out of the file; a key the store cannot take stays in the
// file, which is then readable by its owner only. With `expected` (the text load_app_settings gave
// the caller) the save is refused with settings_changed_error when the file holds something else
// now, and only keys whose value differs from `expected` are written to the store.
std::expected<void, std::string> save_app_settings(SecretStore& secrets, std::string_view data,
                                                   std::optional<std::string_view> expected = std::nullopt);

// load_app_settings, save_app_settings; both async, since the secret store may keep them waiting.
void register_settings_commands(CommandTable& table, SecretStore& secrets);

}
