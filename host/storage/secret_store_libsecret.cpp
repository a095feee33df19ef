// The Linux backend of the secret store. This is the only file that knows libsecret.
#include "storage/secret_store.h"

#include "core/app_info.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>

namespace bw::storage {

namespace {

// Items carry two attributes: service (the bundle identifier) and account (the field path). The
// schema name is not matched, so other tools can find the items by these two attributes alone.
const SecretSchema* api_key_schema()
{
    static const SecretSchema schema = {
        .name = "com.moltar.brindlewick.ApiKey",
        .flags = SECRET_SCHEMA_DONT_MATCH_NAME,
        .attributes = {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        .reserved = 0,
        .reserved1 = nullptr,
        .reserved2 = nullptr,
        .reserved3 = nullptr,
        .reserved4 = nullptr,
        .reserved5 = nullptr,
        .reserved6 = nullptr,
        .reserved7 = nullptr,
    };
    return &schema;
}

// The one owner of a GError; not copyable, so the error is freed exactly once.
struct ErrorOwner {
    GError* error = nullptr;
    ErrorOwner() = default;
    ErrorOwner(const ErrorOwner&) = delete;
    ErrorOwner& operator=(const ErrorOwner&) = delete;
    ~ErrorOwner()
    {
        if (error)
            g_error_free(error);
    }
    std::string text() const
    {
        return std::string("secret service: ") + (error && error->message ? error->message : "unknown error");
    }
};

struct AttributesOwner {
    GHashTable* table;
    explicit AttributesOwner(std::optional<std::string_view> account)
        : table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free))
    {
        g_hash_table_insert(table, g_strdup("service"), g_strdup(app_info::bundle_id));
        if (account)
            g_hash_table_insert(table, g_strdup("account"), g_strndup(account->data(), account->size()));
    }
    ~AttributesOwner() { g_hash_table_unref(table); }
    AttributesOwner(const AttributesOwner&) = delete;
    AttributesOwner& operator=(const AttributesOwner&) = delete;
};

// Without a session bus, GIO would start one of its own ("autolaunch") and D-Bus would activate a
// keyring that then waits for an unlock prompt nobody answers, blocking the host for the whole
// D-Bus timeout. With no bus configured the store counts as unavailable at once instead.
std::optional<std::string> missing_session_bus()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return std::nullopt;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat st { };
        if (::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            return std::nullopt;
    }
    return std::string("secret service: no session bus");
}

// "60 s", or "1500 ms" for a limit that is no whole number of seconds.
std::string duration_text(std::chrono::milliseconds limit)
{
    if (limit.count() % 1000 == 0)
        return std::to_string(limit.count() / 1000) + " s";
    return std::to_string(limit.count()) + " ms";
}

const char* const closing_error = "secret service: the app is closing";

// The calls under way, so that closing the store can cancel them.
struct Calls {
    std::mutex lock;
    std::set<GCancellable*> running;
    bool closed = false;

    bool is_closed()
    {
        std::lock_guard guard(lock);
        return closed;
    }
    void close()
    {
        std::lock_guard guard(lock);
        closed = true;
        for (GCancellable* call : running)
            g_cancellable_cancel(call);
    }
};

// A cancellable that cancels itself when the time is up, for one call of libsecret; also cancelled
// when the store is closed.
class Deadline {
public:
    Deadline(std::chrono::milliseconds limit, Calls& calls)
        : m_limit(limit)
        , m_calls(calls)
        , m_cancellable(g_cancellable_new())
        , m_timer([this](std::stop_token stop) {
            std::mutex lock;
            std::unique_lock guard(lock);
            if (!std::condition_variable_any().wait_for(guard, stop, m_limit, [] { return false; }))
                if (!stop.stop_requested()) {
                    m_expired = true;
                    g_cancellable_cancel(m_cancellable);
                }
        })
    {
        std::lock_guard guard(m_calls.lock);
        m_calls.running.insert(m_cancellable);
        if (m_calls.closed)
            g_cancellable_cancel(m_cancellable);
    }
    ~Deadline()
    {
        m_timer.request_stop();
        m_timer.join();
        {
            std::lock_guard guard(m_calls.lock);
            m_calls.running.erase(m_cancellable);
        }
        g_object_unref(m_cancellable);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    GCancellable* get() const { return m_cancellable; }

    // The error of a failed call: the time limit when it was reached (libsecret would only say
    // "Operation was cancelled"), else the store's own.
    std::string error_text(const ErrorOwner& e) const
    {
        if (m_expired)
            return "secret service: no answer within " + duration_text(m_limit);
        if (g_cancellable_is_cancelled(m_cancellable))
            return closing_error;
        return e.text();
    }

private:
    std::chrono::milliseconds m_limit;
    Calls& m_calls;
    std::atomic<bool> m_expired = false;
    GCancellable* m_cancellable;
    std::jthread m_timer;
};

class LibsecretStore final : public SecretStore {
public:
    explicit LibsecretStore(std::chrono::milliseconds call_limit)
        : m_call_limit(call_limit)
    {
    }

    std::expected<void, std::string> store(std::string_view account, std::string_view secret) override
    {
        if (m_calls.is_closed())
            return std::unexpected(std::string(closing_error));
        if (auto missing = missing_session_bus())
            return std::unexpected(*missing);
        AttributesOwner attributes(account);
        std::string label = std::string(app_info::product_name) + ": " + std::string(account);
        std::string password(secret);
        ErrorOwner e;
        Deadline deadline(m_call_limit, m_calls);
        gboolean ok = secret_password_storev_sync(api_key_schema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                                  label.c_str(), password.c_str(), deadline.get(), &e.error);
        // The copy held the key; it is wiped before its memory goes back to the allocator.
        std::fill(password.begin(), password.end(), '\0');
        if (!ok)
            return std::unexpected(deadline.error_text(e));
        return {};
    }

    std::expected<std::optional<std::string>, std::string> read(std::string_view account) override
    {
        if (m_calls.is_closed())
            return std::unexpected(std::string(closing_error));
        if (auto missing = missing_session_bus())
            return std::unexpected(*missing);
        AttributesOwner attributes(account);
        ErrorOwner e;
        Deadline deadline(m_call_limit, m_calls);
        gchar* password = secret_password_lookupv_sync(api_key_schema(), attributes.table, deadline.get(), &e.error);
        if (e.error)
            return std::unexpected(deadline.error_text(e));
        if (!password)
            return std::optional<std::string> {};
        std::string value(password);
        secret_password_free(password);
        return std::optional<std::string>(std::move(value));
    }

    std::expected<std::map<std::string, std::string>, std::string> read_all() override
    {
        if (m_calls.is_closed())
            return std::unexpected(std::string(closing_error));
        if (auto missing = missing_session_bus())
            return std::unexpected(*missing);
        AttributesOwner attributes(std::nullopt);
        ErrorOwner e;
        auto flags =
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
        Deadline deadline(m_call_limit, m_calls);
        GList* items =
            secret_password_searchv_sync(api_key_schema(), attributes.table, flags, deadline.get(), &e.error);
        if (e.error)
            return std::unexpected(deadline.error_text(e));
        std::map<std::string, std::string> secrets;
        for (GList* node = items; node; node = node->next) {
            auto* item = static_cast<SecretRetrievable*>(node->data);
            GHashTable* item_attributes = secret_retrievable_get_attributes(item);
            auto* account = static_cast<const char*>(g_hash_table_lookup(item_attributes, "account"));
            ErrorOwner item_error;
            SecretValue* value =
                account ? secret_retrievable_retrieve_secret_sync(item, deadline.get(), &item_error.error) : nullptr;
            if (value) {
                const gchar* text = secret_value_get_text(value);
                if (text && !secrets.contains(account))
                    secrets.emplace(account, text);
                secret_value_unref(value);
            }
            g_hash_table_unref(item_attributes);
        }
        g_list_free_full(items, g_object_unref);
        return secrets;
    }

    std::expected<void, std::string> remove(std::string_view account) override
    {
        if (m_calls.is_closed())
            return std::unexpected(std::string(closing_error));
        if (auto missing = missing_session_bus())
            return std::unexpected(*missing);
        AttributesOwner attributes(account);
        ErrorOwner e;
        Deadline deadline(m_call_limit, m_calls);
        secret_password_clearv_sync(api_key_schema(), attributes.table, deadline.get(), &e.error);
        if (e.error)
            return std::unexpected(deadline.error_text(e));
        return {};
    }

    void close() override { m_calls.close(); }

private:
    std::chrono::milliseconds m_call_limit;
    Calls m_calls;
};

}

std::unique_ptr<SecretStore> create_platform_secret_store(std::chrono::milliseconds call_limit)
{
    return std::make_unique<LibsecretStore>(call_limit);
}

}
