#pragma once

// The loopback HTTP server of fake_http_server.py, started for one test and killed with it.

#include "common/child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace bw::speech_tests {

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class FakeHttpServer {
public:
    explicit FakeHttpServer(const std::filesystem::path& record_dir)
        : m_record(record_dir)
    {
        std::filesystem::create_directories(record_dir);
        auto child = ChildProcess::spawn({
            .program = BW_PYTHON3,
            .arguments = { std::string(BW_SPEECH_TEST_DIR) + "/fake_http_server.py", record_dir.string() },
            .stdout_stream = ChildStream::Pipe,
            .stderr_stream = ChildStream::Inherit,
        });
        if (!child) {
            ADD_FAILURE() << "cannot start the HTTP server: " << child.error();
            return;
        }
        std::string port;
        char c;
        while (::read(child->stdout_pipe().get(), &c, 1) == 1 && c != '\n')
            port += c;
        m_base = "http://127.0.0.1:" + port;
        m_server.emplace(std::move(*child));
    }

    // "http://127.0.0.1:<port>"
    const std::string& base() const { return m_base; }
    std::string request_headers() const { return read_file(m_record / "request.headers"); }
    std::string request_body() const { return read_file(m_record / "request.body"); }
    std::string cmdline_check() const { return read_file(m_record / "cmdline-check"); }
    // The requests for models under /slow/, one line each.
    std::string slow_requests() const { return read_file(m_record / "gets.log"); }
    // Lets the models under /slow/ send their second half.
    void release_slow_models() const { std::ofstream(m_record / "go").close(); }

private:
    std::filesystem::path m_record;
    std::string m_base;
    std::optional<ChildProcess> m_server; // killed and reaped when the fixture goes
};

// An address on which nothing listens: a port the kernel just handed out and took back.
std::string refused_base();

}
