// voxtrel: records the default microphone into a WAV file until told to stop.
//
//   voxtrel <output-path>
//   voxtrel --help | --version
//
// Standard input: a line "stop", the end of input, SIGTERM or SIGINT end the recording.
// Standard output: JSON lines ({"status":"recording"}, {"level":L}, {"status":"stopped"} or
// {"error":"failed to start recording"}). Standard error: diagnostics, each "ERROR: " and a text.
#include "protocol.h"
#include "recorder.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// How long the stop sequence may take to finish the file before voxtrel exits anyway.
constexpr std::chrono::seconds stop_bound { 2 };

int signal_pipe_write = -1;

// A signal handler may not stop the recording itself (that allocates, waits and writes); it only
// wakes the main thread through the pipe.
void on_stop_signal(int)
{
    int saved = errno;
    [[maybe_unused]] ssize_t n = ::write(signal_pipe_write, "s", 1);
    errno = saved;
}

// The read end of the pipe that SIGTERM and SIGINT write to, or -1.
int install_stop_signals()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    signal_pipe_write = fds[1];
    struct sigaction action { };
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    return fds[0];
}

// Returns when standard input asks to stop or ends, or a stop signal arrives.
void wait_for_stop(int signal_pipe)
{
    voxtrel::LineSplitter lines;
    bool input_open = true;
    for (;;) {
        pollfd fds[2] = { { signal_pipe, POLLIN, 0 }, { input_open ? STDIN_FILENO : -1, POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents)
            return;
        if (fds[1].revents) {
            char buffer[4096];
            ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0 || lines.feed(std::string_view(buffer, static_cast<std::size_t>(n))))
                return;
        }
    }
}

}

int main(int argc, char** argv)
{
    if (argc < 2) {
        voxtrel::log_error("usage: voxtrel <output-path>");
        return 1;
    }
    std::string output_path = argv[1];
    if (output_path == "--version") {
        std::printf("voxtrel %s\n", VOXTREL_VERSION);
        return 0;
    }
    if (output_path == "--help") {
        std::fputs("Usage: voxtrel OUTPUT.wav\n"
                   "Records the default microphone into OUTPUT.wav until a line \"stop\" arrives on standard\n"
                   "input, the input ends, or SIGTERM or SIGINT arrives. Brindlewick starts it for voice input.\n",
                   stdout);
        return 0;
    }
    // A host that stops reading must not end the recording before its file is finished.
    ::signal(SIGPIPE, SIG_IGN);
    int signal_pipe = install_stop_signals();

    auto recorder = voxtrel::Recorder::start(output_path);
    if (!recorder) {
        voxtrel::log_error(recorder.error());
        voxtrel::print_line(voxtrel::start_failed_line);
        return 1;
    }
    (*recorder)->announce();
    voxtrel::log_error("recording started → " + output_path);

    wait_for_stop(signal_pipe);
    (*recorder)->stop(stop_bound);
    voxtrel::print_line(voxtrel::stopped_line);
    // The audio library's threads may still be waiting for a stalled device; nothing is left to
    // finish, so leave without running destructors that would wait for them.
    ::_exit(0);
}
