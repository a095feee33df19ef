#pragma once

#include <exception>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace bw {

inline constexpr std::string_view poisoned_lock_text = "poisoned lock: another task failed inside";

// Marks a lock broken when its holder leaves by an exception: what it guards may be half-changed.
class PoisonOnUnwind {
public:
    explicit PoisonOnUnwind(bool& poisoned)
        : m_poisoned(poisoned)
        , m_exceptions(std::uncaught_exceptions())
    {
    }
    ~PoisonOnUnwind()
    {
        if (std::uncaught_exceptions() > m_exceptions)
            m_poisoned = true;
    }
    PoisonOnUnwind(const PoisonOnUnwind&) = delete;
    PoisonOnUnwind& operator=(const PoisonOnUnwind&) = delete;

private:
    bool& m_poisoned;
    int m_exceptions;
};

// A value behind its own mutex. A holder that leaves by an exception poisons the lock: the value
// may be half-changed, so from then on every access answers poisoned_lock_text instead.
template <typename T> class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T initial)
        : m_value(std::move(initial))
    {
    }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Runs `operation(value)` under the lock and answers its result.
    template <typename Operation>
    auto with(Operation&& operation) -> std::expected<std::invoke_result_t<Operation&, T&>, std::string>
    {
        std::lock_guard guard(m_lock);
        if (m_poisoned)
            return std::unexpected(std::string(poisoned_lock_text));
        PoisonOnUnwind poison(m_poisoned);
        if constexpr (std::is_void_v<std::invoke_result_t<Operation&, T&>>) {
            operation(m_value);
            return {};
        } else {
            return operation(m_value);
        }
    }

private:
    std::mutex m_lock;
    bool m_poisoned = false;
    T m_value {};
};

}
