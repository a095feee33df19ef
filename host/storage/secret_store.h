#pragma once

#include <chrono>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace bw::storage {

// The platform's credential store, reduced to what the settings file needs: secrets of this
// application, each named by an account (the dotted path of its settings field, e.g.
// "llm.apiKeys.openai"). Error texts describe the store's failure and never contain a secret.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Adds the secret, or replaces the one stored under the same account.
    virtual std::expected<void, std::string> store(std::string_view account, std::string_view secret) = 0;
    // The secret of one account; nullopt when there is none.
    virtual std::expected<std::optional<std::string>, std::string> read(std::string_view account) = 0;
    // Every secret of this application, by account.
    virtual std::expected<std::map<std::string, std::string>, std::string> read_all() = 0;
    // Deleting an account that holds nothing succeeds.
    virtual std::expected<void, std::string> remove(std::string_view account) = 0;

    // The app is ending: calls under way give up at once, and later ones fail without asking, both
    // with "secret service: the app is closing". Callable from any thread.
    virtual void close() { }
};

// How long one call of the store may wait: a keyring stuck on an unlock prompt nobody answers, or a
// Secret Service that stopped answering, would otherwise hold the call for good.
inline constexpr std::chrono::milliseconds secret_store_call_limit = std::chrono::seconds(60);

// The Secret Service (GNOME Keyring, KWallet, KeePassXC ...) through libsecret, with the service
// attribute set to the bundle identifier. Connecting happens on first use; when no Secret Service
// is reachable every call fails and the settings keep working without it. A call that has had no
// answer within `call_limit` is cancelled and fails with "secret service: no answer within 60 s".
std::unique_ptr<SecretStore>
create_platform_secret_store(std::chrono::milliseconds call_limit = secret_store_call_limit);

}
