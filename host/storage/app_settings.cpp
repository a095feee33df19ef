#include "storage/app_settings.h"

#include "common/atomic_file.h"
#include "common/os_error.h"
#include "common/user_home.h"
#include "common/utf8.h"
#include "core/app_info.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace bw::storage {

namespace fs = std::filesystem;
// The document keeps the order of its keys, so a save changes nothing the user did not change.
using Document = nlohmann::ordered_json;

namespace {

constexpr std::string_view api_keys_prefix = "llm.apiKeys.";

// One API-key field of a settings document.
struct KeyField {
    std::string account; // the dotted path, e.g. "llm.apiKeys.openai"
    std::string secret;
};

const Document* member_object(const Document& object, const char* name)
{
    auto it = object.find(name);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

Document* member_object(Document& object, const char* name)
{
    auto it = object.find(name);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

// The API-key fields present in `doc` with a string value. Other values are not keys and stay.
std::vector<KeyField> key_fields(const Document& doc)
{
    std::vector<KeyField> fields;
    auto add_if_string = [&](const Document& parent, const std::string& member, std::string account) {
        auto it = parent.find(member);
        if (it != parent.end() && it->is_string())
            fields.push_back({ std::move(account), it->get<std::string>() });
    };
    add_if_string(doc, "whisperApiKey", "whisperApiKey");
    if (const Document* llm = member_object(doc, "llm")) {
        add_if_string(*llm, "apiKey", "llm.apiKey");
        if (const Document* keys = member_object(*llm, "apiKeys")) {
            for (const auto& [provider, value] : keys->items())
                add_if_string(*keys, provider, std::string(api_keys_prefix) + provider);
        }
    }
    return fields;
}

// Removes the field that `account` names; the document's objects shift when members go, so every
// removal looks its place up afresh.
void erase_key(Document& doc, const std::string& account)
{
    if (account == "whisperApiKey") {
        doc.erase("whisperApiKey");
    } else if (Document* llm = member_object(doc, "llm")) {
        if (account == "llm.apiKey") {
            llm->erase("apiKey");
        } else if (Document* keys = member_object(*llm, "apiKeys")) {
            keys->erase(account.substr(api_keys_prefix.size()));
        }
    }
}

// Puts a stored key back at the place its account names. A place that is taken by something other
// than an object (say "llm" is a string) is left alone rather than overwritten.
void put_key(Document& doc, const std::string& account, const std::string& secret)
{
    auto object_at = [](Document& parent, const char* name) -> Document* {
        if (!parent.contains(name))
            parent[name] = Document::object();
        return member_object(parent, name);
    };
    if (account == "whisperApiKey") {
        doc["whisperApiKey"] = secret;
    } else if (account == "llm.apiKey") {
        if (Document* llm = object_at(doc, "llm"))
            (*llm)["apiKey"] = secret;
    } else if (account.starts_with(api_keys_prefix)) {
        if (Document* llm = object_at(doc, "llm")) {
            if (Document* keys = object_at(*llm, "apiKeys"))
                (*keys)[account.substr(api_keys_prefix.size())] = secret;
        }
    }
}

// Failures of the secret store are worth a line in the log; the line names the field, never its value.
void log_store_failure(std::string_view what, std::string_view account, std::string_view error)
{
    std::fprintf(stderr, "[settings] %.*s %.*s: %.*s\n", int(what.size()), what.data(), int(account.size()),
                 account.data(), int(error.size()), error.data());
}

std::string serialise(const Document& doc)
{
    return doc.dump(2, ' ', false, Document::error_handler_t::replace);
}

}

std::expected<fs::path, std::string> app_settings_path()
{
    auto data_home = user_data_home();
    if (!data_home)
        return std::unexpected(data_home.error());
    fs::path folder = *data_home / app_info::bundle_id;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return std::unexpected(os_error_text(ec.value()));
    return folder / "settings.json";
}

namespace {

// Load and save run on worker threads; a save's check of what is on disk and its write form one step.
std::mutex settings_file_lock;

// The settings file as load_app_settings sees it before any key is merged in: "null" when there is none.
std::expected<std::string, std::string> file_text(const fs::path& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0)
        return std::string("null");
    auto text = read_whole_file(path);
    if (!text)
        return std::unexpected(text.error());
    if (!utf8::is_valid(*text))
        return std::unexpected(std::string("stream did not contain valid UTF-8"));
    return text;
}

std::map<std::string, std::string> keys_of(const Document& doc)
{
    std::map<std::string, std::string> keys;
    if (doc.is_object())
        for (KeyField& field : key_fields(doc))
            keys.emplace(std::move(field.account), std::move(field.secret));
    return keys;
}

// The document with its keys taken out, and the objects that loading creates to hold stored keys
// ("llm", "llm.apiKeys") taken out too when nothing else is in them.
Document without_keys(Document doc)
{
    for (const KeyField& field : key_fields(doc))
        erase_key(doc, field.account);
    if (Document* llm = member_object(doc, "llm")) {
        if (Document* keys = member_object(*llm, "apiKeys"); keys && keys->empty())
            llm->erase("apiKeys");
        if (llm->empty())
            doc.erase("llm");
    }
    return doc;
}

// Whether the file still holds what the caller read. The caller saw the document with the stored
// keys merged in and re-indented, so two objects are compared without their keys; anything else
// (no file, text that is not a JSON object) is compared as it is.
bool still_as_read(const std::string& on_disk, const std::string& expected)
{
    Document seen = Document::parse(expected, nullptr, false);
    if (seen.is_discarded() || !seen.is_object())
        return on_disk == expected;
    Document now = Document::parse(on_disk, nullptr, false);
    return !now.is_discarded() && now.is_object() && without_keys(now) == without_keys(seen);
}

}

const std::string_view settings_changed_error = "settings.json changed on disk since it was read";

std::expected<std::string, std::string> load_app_settings(SecretStore& secrets)
{
    auto path = app_settings_path();
    if (!path)
        return std::unexpected(path.error());
    auto text = file_text(*path);
    if (!text || *text == "null")
        return text;

    Document doc = Document::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return text;
    auto stored = secrets.read_all();
    if (!stored) {
        log_store_failure("could not read", "the stored API keys", stored.error());
        return serialise(doc);
    }
    for (const auto& [account, secret] : *stored)
        put_key(doc, account, secret);
    return serialise(doc);
}

std::expected<void, std::string> save_app_settings(SecretStore& secrets, std::string_view data,
                                                   std::optional<std::string_view> expected)
{
    auto path = app_settings_path();
    if (!path)
        return std::unexpected(path.error());

    std::lock_guard guard(settings_file_lock);
    auto on_disk = file_text(*path);
    if (expected) {
        if (!on_disk)
            return std::unexpected(on_disk.error());
        if (!still_as_read(*on_disk, std::string(*expected)))
            return std::unexpected(std::string(settings_changed_error));
    }

    std::string text(data);
    bool keys_in_file = false;
    Document doc = Document::parse(data, nullptr, false);
    if (!doc.is_discarded() && doc.is_object()) {
        // Only keys that the caller changed go to the store: each store call may wait on the keyring,
        // and writing back a key another window has changed meanwhile would undo that change. Keys
        // still held in the file in the clear (from before, or refused by the store) are moved.
        std::map<std::string, std::string> seen;
        if (expected)
            seen = keys_of(Document::parse(*expected, nullptr, false));
        std::map<std::string, std::string> in_file;
        if (on_disk)
            in_file = keys_of(Document::parse(*on_disk, nullptr, false));
        for (const KeyField& field : key_fields(doc)) {
            auto was = seen.find(field.account);
            bool changed = !expected || was == seen.end() || was->second != field.secret;
            if (changed || in_file.contains(field.account)) {
                if (field.secret.empty()) {
                    if (auto removed = secrets.remove(field.account); !removed)
                        log_store_failure("could not delete the stored", field.account, removed.error());
                } else if (auto stored = secrets.store(field.account, field.secret); !stored) {
                    log_store_failure("kept in the settings file (owner-only) because the secret store refused",
                                      field.account, stored.error());
                    keys_in_file = true;
                    continue;
                }
            }
            erase_key(doc, field.account);
        }
        text = serialise(doc);
    }

    if (keys_in_file) {
        // The replacement keeps the mode of the file it replaces, so an existing file is narrowed
        // first: no moment exists in which a key sits in a file that others may read.
        if (::chmod(path->c_str(), 0600) != 0 && errno != ENOENT)
            return std::unexpected(last_os_error());
        return write_file_atomically(*path, text, 0600);
    }
    return write_file_atomically(*path, text);
}

void register_settings_commands(CommandTable& table, SecretStore& secrets)
{
    // Both may wait on the secret store (a D-Bus call, an unlock prompt), so they never run on the
    // thread that serves the windows.
    table.add<>("load_app_settings", Runs::Async, {}, [&secrets]() { return load_app_settings(secrets); });
    table.add<std::string, std::optional<std::string>>(
        "save_app_settings", Runs::Async, { "data", "expectedData" },
        [&secrets](std::string data, std::optional<std::string> expected) {
            return save_app_settings(secrets, data,
                                     expected ? std::optional<std::string_view>(*expected) : std::nullopt);
        });
}

}
