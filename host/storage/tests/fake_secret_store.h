/*
 * Keeps secrets in a public map, so that code written against the secret store interface can run
 * in a test without a platform service. Each override looks at one switch before it touches the
 * map. A test can therefore seed or inspect the entries directly, and turn failure on and off
 * without losing them.
 */
#pragma once

#include "storage/secret_store.h"

namespace bw::test_support {

// An in-memory credential store. With `available` false every call fails, as the platform store
// does when no Secret Service is running.
class FakeSecretStore : public storage::SecretStore {
public:
    std::expected<void, std::string> store(std::string_view account, std::string_view secret) override
    {
        if (!available)
            return unavailable();
        items[std::string(account)] = secret;
        return {};
    }
    std::expected<std::optional<std::string>, std::string> read(std::string_view account) override
    {
        if (!available)
            return unavailable();
        auto it = items.find(std::string(account));
        // An unknown account is a successful answer that holds nullopt; the error side is kept for
        // a store that cannot be reached.
        return it == items.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::expected<std::map<std::string, std::string>, std::string> read_all() override
    {
        if (!available)
            return unavailable();
        return items;
    }
    std::expected<void, std::string> remove(std::string_view account) override
    {
        if (!available)
            return unavailable();
        // Erasing by key ignores a missing entry, so removing an unknown account succeeds too.
        items.erase(std::string(account));
        return {};
    }

    bool available = true;
    std::map<std::string, std::string> items;

private:
    static std::unexpected<std::string> unavailable()
    {
        return std::unexpected(std::string("secret service: not available"));
    }
};

}
