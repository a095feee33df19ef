#include "common/process_reaper.h"

#include "common/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace bw {

namespace {

// True when nothing is left to wait for: the child was collected now, or it is not our child any
// more (ECHILD, e.g. when SIGCHLD is ignored and the kernel collected it).
bool collect(pid_t pid)
{
    for (;;) {
        int status = 0;
        pid_t result = ::waitpid(pid, &status, WNOHANG);
        if (result == pid)
            return true;
        if (result == 0)
            return false;
        if (errno != EINTR)
            return true;
    }
}

// Called through syscall(): the libc wrapper is missing from older C libraries (and glibc 2.36 declares
// it without C linkage).
int open_pidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

// One thread waits for all children that were still running when they were handed over. Each is watched
// through a pidfd, which becomes readable when the process exits; on kernels without pidfds the
// thread looks again every 100 ms instead.
class Reaper {
public:
    Reaper()
        : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        std::thread([this] { run(); }).detach();
    }

    void adopt(pid_t pid)
    {
        if (collect(pid))
            return;
        UniqueFd pidfd(open_pidfd(pid));
        {
            std::lock_guard guard(m_lock);
            m_pending.push_back({ pid, std::move(pidfd) });
        }
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_wake.get(), &one, sizeof one);
    }

private:
    struct Pending {
        pid_t pid;
        UniqueFd pidfd;
    };

    void run()
    {
        std::vector<pollfd> watched;
        for (;;) {
            watched.clear();
            watched.push_back({ m_wake.get(), POLLIN, 0 });
            bool must_look_again = !m_wake;
            {
                std::lock_guard guard(m_lock);
                for (const Pending& each : m_pending) {
                    if (each.pidfd)
                        watched.push_back({ each.pidfd.get(), POLLIN, 0 });
                    else
                        must_look_again = true;
                }
            }
            if (::poll(watched.data(), watched.size(), must_look_again ? 100 : -1) < 0 && errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::uint64_t count;
            [[maybe_unused]] auto drained = ::read(m_wake.get(), &count, sizeof count);

            std::lock_guard guard(m_lock);
            std::erase_if(m_pending, [](const Pending& each) { return collect(each.pid); });
        }
    }

    UniqueFd m_wake;
    std::mutex m_lock;
    std::vector<Pending> m_pending;
};

}

void reap_in_background(pid_t pid)
{
    if (pid <= 0)
        return;
    // The reaper lives as long as the process: children may still be ending while the host exits,
    // and no static destructor may wait for them.
    static Reaper* reaper = new Reaper;
    reaper->adopt(pid);
}

}
