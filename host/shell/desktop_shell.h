#pragma once

#include "core/command_table.h"
#include "core/forwarding.h"
#include "core/host_interfaces.h"
#include "core/worker_pool.h"

#include <functional>
#include <memory>
#include <string>

namespace bw::shell {

// The desktop application shell: windows with one web view each, the bridge from the page to the
// command table, events to the pages, dialogs and the link opener. One backend per platform.
class DesktopShell : public EventSink, public WindowHost {
public:
    // Opens the main window and runs the event loop until the application ends; returns the exit
    // status. Async commands run on `workers`. Once it returns, no window is left and nothing more
    // reaches one: replies and events that come later are dropped.
    virtual int run(const CommandTable& commands, WorkerPool& workers) = 0;

    // Gives the Content-Security-Policy of every page loaded from now on; asked at each page load,
    // so a new window follows a changed setting. Without one, pages get the built-in policy.
    virtual void set_page_policy(std::function<std::string()> policy) = 0;

    // Takes the pages' requests under app://localhost/ollama/ (the path after "/ollama"), each on a
    // thread of its own, and streams the answer back to the page.
    virtual void set_ollama_forwarder(Forwarder forwarder) = 0;

    // Told on the main thread when a window moves or changes size and when one goes; it must outlive
    // run().
    virtual void set_window_observer(WindowObserver* observer) = 0;
};

// The backend of this platform. Ends the process with a message if no display can be opened.
std::unique_ptr<DesktopShell> create_desktop_shell(int& argc, char**& argv);

}
