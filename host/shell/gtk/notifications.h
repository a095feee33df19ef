#pragma once

#include <functional>
#include <gio/gio.h>
#include <memory>
#include <string>

namespace bw::shell::gtk {

// Desktop notifications about terminals, through GNotification: GLib hands them to the desktop's
// notification service (org.freedesktop.Notifications, or the GNOME or portal one where present).
// The application registers with the session bus only when the first notification is sent, owning
// the app id there when no other process does. Activating a notification calls
// `on_activate` on the main thread with the window label and the terminal id it was sent for.
class DesktopNotifier {
public:
    using Activate = std::function<void(const std::string& window_label, const std::string& terminal_id)>;

    explicit DesktopNotifier(Activate on_activate);
    ~DesktopNotifier();
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    // Shows (or replaces) the notification for this terminal, unless the desktop says the screen is
    // locked. Returns at once: the lock is asked of the screen saver asynchronously with a short
    // time limit, and a desktop without one counts as unlocked.
    void show(const std::string& window_label, const std::string& terminal_id, const std::string& title,
              const std::string& body);

private:
    struct Pending;
    static void ask_screen_saver(Pending* pending, std::size_t index);
    void send(const Pending& pending);
    bool ensure_registered();
    GApplication* make_application(GApplicationFlags flags);

    Activate m_on_activate;
    GApplication* m_application = nullptr;
    bool m_failed = false; // registration failed once: no further attempts, one log line
    // Guards callbacks that arrive after the notifier is gone (the screen-saver answer).
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
