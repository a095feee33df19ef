// How close terminal output through `read_from_pty` (command table, session lock, UTF-8 handling)
// comes to reading a pseudo-terminal master directly, and what a poll that finds no output costs.
//
//   bench_pty [megabytes]   (default 200: `head -c` of /dev/zero through base64)
//
// Every figure is measured against its reference in the same run; the better of three rounds counts.

#include "core/command_table.h"
#include "terminal/terminal_manager.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The reference: the same producer on a bare pseudo-terminal, read straight from the master.
class RawTerminal {
public:
    // Runs the command under sh with the slave side as its controlling terminal. The parent closes
    // its own copy of the slave, since the master reports the end only when no slave descriptor is
    // open. The master is made non-blocking, so that an empty read returns EAGAIN, which drain_raw
    // and the idle measurement depend on.
    explicit RawTerminal(const std::string& command)
    {
        int slave;
        winsize size { .ws_row = 40, .ws_col = 120, .ws_xpixel = 0, .ws_ypixel = 0 };
        if (::openpty(&m_master, &slave, nullptr, nullptr, &size) < 0) {
            std::perror("openpty");
            std::exit(1);
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(m_master);
            ::login_tty(slave);
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(1);
        }
        ::close(slave);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~RawTerminal()
    {
        ::kill(m_pid, SIGTERM);
        ::close(m_master);
        ::waitpid(m_pid, nullptr, 0);
    }
    int master() const { return m_master; }

private:
    int m_master = -1;
    pid_t m_pid = -1;
};

// What drain_raw does when the master is empty: Poll sleeps until the kernel reports something,
// Spin yields the processor and reads again, as drain_commands has to.
enum class Wait { Spin, Poll };

struct Drained {
    std::size_t bytes = 0;
    // Empty reads are left out, so bytes divided by this is the mean size of a chunk that carried
    // output.
    std::size_t reads_with_output = 0;
};

// Bytes read until the producer has ended (the master reports EIO).
Drained drain_raw(int master, Wait wait)
{
    static char buffer[65536];
    Drained total;
    for (;;) {
        ssize_t count = ::read(master, buffer, sizeof buffer);
        if (count > 0) {
            total.bytes += static_cast<std::size_t>(count);
            ++total.reads_with_output;
        } else if (count < 0 && errno == EAGAIN) {
            if (wait == Wait::Poll) {
                // No timeout is needed: poll() also wakes on a hangup, which is reported without
                // being asked for, and the next read then finds the end.
                pollfd ready { master, POLLIN, 0 };
                ::poll(&ready, 1, -1);
            } else {
                ::sched_yield();
            }
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            // Any other error ends the loop just like EIO does. A run cut short shows up only in
            // the comparison of byte counts at the end of main.
            return total;
        }
    }
}

// The same through the command table, as fast as a caller can poll: on "" it yields and asks again.
// (There is no descriptor to wait on behind the command interface.)
Drained drain_commands(const bw::CommandTable& table, const nlohmann::json& arguments)
{
    Drained total;
    for (;;) {
        auto text = table.call("read_from_pty", arguments);
        // An error is taken as the end of the session, whatever its text says.
        if (!text)
            return total;
        // A reference into the reply, which avoids copying the output within the measured time. It
        // is valid only while text lives, that is for this pass of the loop.
        const std::string& output = text->get_ref<const std::string&>();
        if (output.empty()) {
            ::sched_yield();
            continue;
        }
        total.bytes += output.size();
        ++total.reads_with_output;
    }
}

struct Figure {
    // Larger than any real time, so the first round is always taken.
    double seconds = 1e300;
    std::size_t bytes = 0;
    std::size_t reads = 0;
    // Keeps time, bytes and reads of the same round together, so that the derived rates never mix
    // two rounds.
    void keep_best(double s, Drained drained)
    {
        if (s < seconds) {
            seconds = s;
            bytes = drained.bytes;
            reads = drained.reads_with_output;
        }
    }
    double kilobytes_per_read() const { return reads ? static_cast<double>(bytes) / reads / 1e3 : 0; }
    // Decimal megabytes of terminal output, whereas the program's argument counts MiB of zeros
    // before base64.
    double megabytes_per_second() const { return static_cast<double>(bytes) / seconds / 1e6; }
};

}

int main(int argc, char** argv)
{
    long megabytes = argc > 1 ? std::atol(argv[1]) : 200;
    // base64 turns 3 bytes into 4 characters and breaks lines after 76, and the terminal sends
    // each newline as CR LF. The default 200 MiB, 209,715,200 bytes, thus becomes 279,620,268
    // characters in 3,679,215 lines, about 287 MB read from the master.
    std::string producer = "head -c " + std::to_string(megabytes * 1024 * 1024) + " /dev/zero | base64";

    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bw-bench-pty-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto script = [&](const std::string& name, const std::string& body) {
        std::filesystem::path file = dir / name;
        // The temporary stream closes at the end of this statement, so the script is fully written
        // before it is made executable and started.
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        ::chmod(file.c_str(), 0755);
        return file.string();
    };
    std::string burst_shell = script("burst", producer);
    // exec replaces the shell with sleep, leaving one silent process on the terminal.
    std::string idle_shell = script("idle", "exec sleep 100000");

    // Declared before the table, so it outlives the handlers registered there that refer to it.
    bw::terminal::TerminalManager manager;
    bw::CommandTable table;
    bw::terminal::register_terminal_commands(table, manager);

    // Throughput of a large burst of output.
    Figure raw_poll, raw_spin, commands;
    // The three ways of reading take turns within each round, so a slow spell of the machine does
    // not fall on one of them alone.
    for (int round = 0; round < 3; ++round) {
        for (Wait wait : { Wait::Poll, Wait::Spin }) {
            // The clock starts before the terminal is created and is read before it is torn down.
            // The command path below does the same around spawn_shell and kill_shell, so both
            // include the start of the producer.
            auto start = Clock::now();
            RawTerminal terminal(producer);
            Drained bytes = drain_raw(terminal.master(), wait);
            (wait == Wait::Poll ? raw_poll : raw_spin).keep_best(seconds_since(start), bytes);
        }
        ::setenv("SHELL", burst_shell.c_str(), 1);
        // A new id for each round keeps the sessions apart.
        std::string id = "burst-" + std::to_string(round);
        nlohmann::json arguments = { { "id", id } };
        auto start = Clock::now();
        table.call("spawn_shell", { { "id", id }, { "cwd", "/" } });
        Drained bytes = drain_commands(table, arguments);
        commands.keep_best(seconds_since(start), bytes);
        table.call("kill_shell", arguments);
    }

    // Cost of a poll that finds no output.
    constexpr int calls = 1'000'000;
    double raw_empty = 1e300, command_empty = 1e300;
    {
        RawTerminal idle("exec sleep 100000");
        ::setenv("SHELL", idle_shell.c_str(), 1);
        nlohmann::json arguments = { { "id", "idle" } };
        table.call("spawn_shell", { { "id", "idle" }, { "cwd", "/" } });
        char buffer[65536];
        for (int round = 0; round < 3; ++round) {
            auto start = Clock::now();
            for (int i = 0; i < calls; ++i) {
                // The expected result is -1 with EAGAIN; only actual output is reported.
                if (::read(idle.master(), buffer, sizeof buffer) > 0)
                    std::fprintf(stderr, "unexpected output from the idle terminal\n");
            }
            // Seconds per call times 1e9 gives nanoseconds: 0.25 s for the million calls is 250 ns
            // each.
            raw_empty = std::min(raw_empty, seconds_since(start) / calls * 1e9);

            start = Clock::now();
            for (int i = 0; i < calls; ++i) {
                auto text = table.call("read_from_pty", arguments);
                // A wrong reply is reported but the loop goes on, so the figure is meaningful only
                // when nothing was printed.
                if (!text || !text->get_ref<const std::string&>().empty())
                    std::fprintf(stderr, "unexpected reply from the idle session\n");
            }
            command_empty = std::min(command_empty, seconds_since(start) / calls * 1e9);
        }
        table.call("kill_shell", arguments);
    }
    std::filesystem::remove_all(dir);

    std::printf("burst: %ld MiB of zeros through base64 (%.1f MB of terminal output), best of 3\n", megabytes,
                static_cast<double>(commands.bytes) / 1e6);
    auto row = [](const char* name, const Figure& figure) {
        std::printf("  %-34s %8.1f MB/s  (%.2f s, %.1f kB per read with output)\n", name, figure.megabytes_per_second(),
                    figure.seconds, figure.kilobytes_per_read());
    };
    row("raw master, poll() when empty", raw_poll);
    row("raw master, yield when empty", raw_spin);
    row("read_from_pty via command table", commands);
    // Throughput ratios: 1.00 means the command table keeps up with the bare master, and less
    // means it is slower. The ratio for the empty poll further down compares costs, so there a
    // higher number is worse.
    std::printf("  ratio read_from_pty / raw poll     %8.2f\n",
                commands.megabytes_per_second() / raw_poll.megabytes_per_second());
    std::printf("  ratio read_from_pty / raw yield    %8.2f\n",
                commands.megabytes_per_second() / raw_spin.megabytes_per_second());
    std::printf("empty poll, %d calls, best of 3\n", calls);
    std::printf("  read() on an idle master (EAGAIN)  %8.0f ns/call\n", raw_empty);
    std::printf("  read_from_pty returning \"\"         %8.0f ns/call\n", command_empty);
    std::printf("  ratio                              %8.2f\n", command_empty / raw_empty);
    // All three read the same producer, so their counts should agree; if not, the rates compare
    // different amounts of work. Only the best rounds are compared, and the exit status stays 0.
    if (raw_poll.bytes != commands.bytes || raw_spin.bytes != commands.bytes)
        std::printf("warning: byte counts differ (raw %zu / %zu, commands %zu)\n", raw_poll.bytes, raw_spin.bytes,
                    commands.bytes);
    return 0;
}
