#pragma once

// Helpers for tests that drive real shells in real pseudo-terminals.

#include "common/tests/eventually.h"
#include <chrono>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace bw::testing {

using namespace std::chrono_literals;
using bw::testing_support::eventually;

// Sets (or, with nullopt, removes) an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A fresh folder below the system's temporary folder, removed afterwards.
class TempDir {
public:
    explicit TempDir(const std::string& tag)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / ("bw-" + tag + "-XXXXXX")).string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& path() const { return m_path; }

    // Writes an executable /bin/sh script and returns its path.
    std::string script(const std::string& name, const std::string& body) const
    {
        std::filesystem::path file = m_path / name;
        std::ofstream(file) << "#!/bin/sh\n" << body;
        ::chmod(file.c_str(), 0755);
        return file.string();
    }

private:
    std::filesystem::path m_path;
};

// Collects a terminal's output by polling its read operation, the way the interface does.
class OutputCollector {
public:
    using Read = std::function<std::expected<std::string, std::string>()>;
    explicit OutputCollector(Read read)
        : m_read(std::move(read))
    {
    }

    // Reads until the collected output contains `text`; false on timeout or a read error.
    bool wait_for(std::string_view text, std::chrono::milliseconds timeout = 10s)
    {
        return wait_until([&](const std::string& output) { return output.find(text) != std::string::npos; }, timeout);
    }

    // Reads until `done(collected output)` holds; false on timeout or a read error.
    template <typename Done> bool wait_until(Done done, std::chrono::milliseconds timeout = 10s)
    {
        return poll_until([&] { return done(m_output); }, timeout);
    }

    // Reads until a read fails and returns its error, or nullopt on timeout.
    std::optional<std::string> wait_for_error(std::chrono::milliseconds timeout = 10s)
    {
        poll_until([] { return false; }, timeout);
        return m_error;
    }

    const std::string& output() const { return m_output; }
    void clear() { m_output.clear(); }

private:
    template <typename Done> bool poll_until(Done done, std::chrono::milliseconds timeout)
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            auto text = m_read();
            if (!text) {
                m_error = text.error();
                return false;
            }
            if (text->empty())
                std::this_thread::sleep_for(1ms);
            m_output += *text;
        }
        return true;
    }

    Read m_read;
    std::string m_output;
    std::optional<std::string> m_error;
};

// Whether a process with this pid still exists in any form, a zombie included.
inline bool process_exists(pid_t pid)
{
    return std::filesystem::exists("/proc/" + std::to_string(pid));
}

}
