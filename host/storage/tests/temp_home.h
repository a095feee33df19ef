#pragma once

// A private HOME and XDG data folder for one test, so no test ever reads or writes the real
// user's files. The environment is restored afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace bw::test_support {

class ScopedEnv {
public:
    ~ScopedEnv()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const std::optional<std::string>& value)
    {
        if (!m_saved.contains(name)) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

class TempHomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root =
            std::filesystem::temp_directory_path() / ("bw-home-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        home = root / "home";
        data_home = root / "data";
        std::filesystem::create_directories(home);
        env.set("HOME", home.string());
        env.set("XDG_DATA_HOME", data_home.string());
    }
    void TearDown() override
    {
        // Tests may take permissions away; give them back so the folder can go.
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            ::chmod(it->path().c_str(), 0700);
        std::filesystem::remove_all(root, ec);
    }

    std::filesystem::path root;
    std::filesystem::path home;
    std::filesystem::path data_home;
    ScopedEnv env;
};

}
