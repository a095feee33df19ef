// Kills a process with SIGKILL at random moments while it saves project.json and settings.json
// through the host's own commands, and checks after every kill that both files hold one whole
// document: never empty, never truncated, never a mix.
//
//   bench_save_crash [saves=500] [seed]
//
// Prints the number of kills, completed saves and damaged files; exits 1 when any file was damaged.
#include "../../host/core/tests/fakes.h"
#include "storage/app_settings.h"
#include "storage/project_data.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// No secrets in these documents; the store only has to answer.
class NoSecrets : public bw::storage::SecretStore {
public:
    std::expected<void, std::string> store(std::string_view, std::string_view) override { return {}; }
    std::expected<std::optional<std::string>, std::string> read(std::string_view) override { return std::nullopt; }
    std::expected<std::map<std::string, std::string>, std::string> read_all() override
    {
        return std::map<std::string, std::string> {};
    }
    std::expected<void, std::string> remove(std::string_view) override { return {}; }
};

constexpr std::size_t padding = 64 * 1024; // large enough that a write takes a while

std::string document(std::uint64_t round)
{
    json doc { { "round", round }, { "pad", std::string(padding, static_cast<char>('a' + round % 26)) } };
    return doc.dump(2);
}

// Runs in the child until it is killed: saves both files over and over, one byte to `report` per pair.
[[noreturn]] void save_forever(const fs::path& project, int report, std::uint64_t first_round)
{
    bw::fakes::FakeEventSink events;
    NoSecrets secrets;
    bw::CommandTable table;
    bw::storage::register_project_data_commands(table, events);
    bw::storage::register_settings_commands(table, secrets);
    for (std::uint64_t round = first_round;; ++round) {
        std::string text = document(round);
        auto a = table.call("save_project_data", { { "projectPath", project.string() }, { "data", text } });
        auto b = table.call("save_app_settings", { { "data", text } });
        if (!a || !b) {
            std::fprintf(stderr, "save failed: %s\n", (!a ? a.error() : b.error()).c_str());
            std::_Exit(2);
        }
        char one = 1;
        if (::write(report, &one, 1) != 1)
            std::_Exit(3);
    }
}

// Empty when the file holds one whole document (or none was ever saved), else what is wrong with it.
std::string damage(const fs::path& file, bool may_be_missing)
{
    if (!fs::exists(file))
        return may_be_missing ? "" : "missing";
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().empty())
        return "empty";
    json doc = json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.contains("round") || !doc.contains("pad"))
        return "truncated or not JSON (" + std::to_string(text.str().size()) + " bytes)";
    if (doc["pad"].get<std::string>().size() != padding)
        return "padding cut short";
    return "";
}

}

int main(int argc, char** argv)
{
    std::uint64_t wanted = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 500;
    std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : std::random_device {}();
    fs::path root = fs::temp_directory_path() / ("bw-save-crash-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home");
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    fs::path project = root / "project";
    fs::path files[] = { project / ".brindlewick/project.json", root / "data/com.moltar.brindlewick/settings.json" };

    // The kills fall anywhere in the first two and a half saves of a run, whatever a save costs on
    // this machine: a few saves without a kill measure it first.
    auto started = std::chrono::steady_clock::now();
    {
        bw::fakes::FakeEventSink events;
        NoSecrets secrets;
        bw::CommandTable table;
        bw::storage::register_project_data_commands(table, events);
        bw::storage::register_settings_commands(table, secrets);
        for (int i = 0; i < 5; ++i) {
            (void)table.call("save_project_data", { { "projectPath", project.string() }, { "data", document(0) } });
            (void)table.call("save_app_settings", { { "data", document(0) } });
        }
    }
    auto pair_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count() / 5;
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<long long> delay_us(0, pair_us * 5 / 2);
    std::uint64_t saves = 0, kills = 0, damaged = 0;
    while (saves < wanted) {
        if (kills > wanted * 20) {
            std::fprintf(stderr, "saves do not get done between kills (one pair takes about %lld µs)\n",
                         static_cast<long long>(pair_us));
            return 4;
        }
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0)
            return 4;
        pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe_fds[0]);
            save_forever(project, pipe_fds[1], saves);
        }
        ::close(pipe_fds[1]);
        ::usleep(static_cast<useconds_t>(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ++kills;
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
            saves += static_cast<std::uint64_t>(n);
        ::close(pipe_fds[0]);
        if (WIFEXITED(status)) {
            std::fprintf(stderr, "the saving process ended on its own (status %d)\n", WEXITSTATUS(status));
            return 4;
        }
        for (const fs::path& file : files) {
            if (std::string what = damage(file, saves == 0); !what.empty()) {
                ++damaged;
                std::printf("after kill %llu: %s is %s\n", static_cast<unsigned long long>(kills),
                            file.filename().c_str(), what.c_str());
            }
        }
    }
    // Temporary files of killed saves stay until a later save finds them an hour old.
    std::uint64_t leftovers = 0;
    for (const fs::path& file : files)
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            leftovers += entry.path().filename().string().starts_with(".bw-save-") ? 1 : 0;
    std::printf("one save of both files: about %lld µs\n", static_cast<long long>(pair_us));
    std::printf("seed %llu: %llu kills during %llu completed saves of each file; damaged files: %llu; "
                "temporary files left by killed saves: %llu\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(kills),
                static_cast<unsigned long long>(saves), static_cast<unsigned long long>(damaged),
                static_cast<unsigned long long>(leftovers));
    fs::remove_all(root);
    return damaged == 0 ? 0 : 1;
}
