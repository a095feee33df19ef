#pragma once

#include "core/command_table.h"
#include "core/host_interfaces.h"

#include <memory>

namespace bw {

// The host's whole command table: every room registers its commands here, and the objects those
// commands use live exactly as long as the table. The desktop shell supplies the two interfaces;
// tools and tests pass stand-ins, so the table can be built without a display.
class HostCommands {
public:
    static std::unique_ptr<HostCommands> create(EventSink& events, WindowHost& windows);
    virtual ~HostCommands() = default;

    virtual const CommandTable& table() const = 0;

    // Told by the desktop shell where each window is and when one goes (the saved workspace keeps both).
    virtual WindowObserver& window_observer() = 0;

    // The app is ending (its last window has gone): work under way that can give up does, so the
    // commands still running end soon: calls to the secret store fail at once, model downloads are
    // cancelled (their partial files deleted), and the workspace is saved a last time. Called once, before the worker
    // pool is stopped; the commands must not be called afterwards.
    virtual void stop() = 0;
};

}
