/*
 * Gives tests a real HTTP server by running a Python script as a child process, and lets them read
 * back what it received. The two sides share a temporary folder: the script gets its path as an
 * argument, requests are read from requests.jsonl in it, and creating a file named release there
 * lets held answers go on. The port comes back as the first line of the script's standard output.
 * Separately, refused_base makes an address for tests that need a refused connection.
 */
#pragma once

// The loopback server of http_test_server.py, started for one test and killed with it.

#include "common/child_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace bw::net_tests {

inline std::string read_file(const std::filesystem::path& path)
{
    // A file that cannot be opened gives "", not an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct RecordedRequest {
    std::string method;
    std::string path; // with its query
    nlohmann::json headers; // names in lower case
    std::string body;
    // The pid of a process whose command line held the request's Authorization credential, else "".
    std::string credential_on_a_command_line;
};

class HttpTestServer {
public:
    // Start-up problems are recorded as test failures and leave the port empty, so a test should
    // check port() before it sends anything.
    HttpTestServer()
    {
        char folder[] = "/tmp/bw-http-test-XXXXXX";
        if (!::mkdtemp(folder)) {
            ADD_FAILURE() << "cannot make the HTTP server's folder";
            return;
        }
        // Set only once the folder exists; the destructor takes an empty path to mean there is
        // nothing to remove.
        m_folder = folder;
        // Standard output is piped because the port is read from it; standard error is inherited,
        // so the script's own messages show up in the test's output.
        auto child = ChildProcess::spawn({
            .program = BW_PYTHON3,
            .arguments = { std::string(BW_NET_TEST_DIR) + "/http_test_server.py", m_folder.string() },
            .stdout_stream = ChildStream::Pipe,
            .stderr_stream = ChildStream::Inherit,
        });
        if (!child) {
            ADD_FAILURE() << "cannot start the HTTP server: " << child.error();
            return;
        }
        std::string port;
        char c;
        // Waits until the script has written a whole line. Reading one byte at a time stops
        // exactly at the newline, and if the script ends early the read returns 0 and the loop
        // ends too.
        while (::read(child->stdout_pipe().get(), &c, 1) == 1 && c != '\n')
            port += c;
        if (port.empty())
            ADD_FAILURE() << "the HTTP server did not say its port";
        m_port = port;
        // Kept even when no port came, so the destructor still ends the child.
        m_server.emplace(std::move(*child));
    }
    ~HttpTestServer()
    {
        // The server goes first, so it is no longer writing into the folder while that is being
        // removed.
        m_server.reset();
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }
    // The object owns a process and a folder; a copy would remove the same folder again.
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    const std::string& port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    std::string base() const { return "http://127.0.0.1:" + m_port; }
    // The path is appended as it is, so it must begin with a slash.
    std::string url(std::string_view path) const { return base() + std::string(path); }
    // The PNG that /logo.png serves.
    std::string logo() const { return read_file(m_folder / "logo.png"); }
    // Lets held answers send the rest.
    void release_held() const { std::ofstream(m_folder / "release").close(); }

    // Every request received so far, in order.
    std::vector<RecordedRequest> requests() const
    {
        std::vector<RecordedRequest> out;
        // Before the first request there may be no file; the loop then reads nothing and the list
        // is empty.
        std::ifstream in(m_folder / "requests.jsonl");
        for (std::string line; std::getline(in, line);) {
            auto request = nlohmann::json::parse(line);
            // The body is stored as hex, which lets any bytes pass through JSON. "4869" is read as
            // the pairs 48 and 69, giving "Hi"; the loop's bound never reads past an odd last
            // digit.
            std::string hex = request["body"];
            std::string body;
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                body.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            out.push_back({ .method = request["method"],
                            .path = request["path"],
                            .headers = request["headers"],
                            .body = std::move(body),
                            .credential_on_a_command_line = request["credential_on_a_command_line"] });
        }
        return out;
    }
    // Reads the log again on each call, so it includes requests that came in since the last one.
    std::vector<std::string> paths() const
    {
        std::vector<std::string> out;
        for (const auto& request : requests())
            out.push_back(request.path);
        return out;
    }

private:
    std::filesystem::path m_folder;
    std::string m_port;
    std::optional<ChildProcess> m_server; // killed and reaped when the fixture goes
};

// An address on which nothing listens: a port the kernel just handed out and took back.
inline std::string refused_base()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which asks the kernel to choose a free one at bind; getsockname then tells
    // which.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The port is held in network byte order and has to be turned round before it is printed.
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

}
