/*
 * Shows a desktop notification about a terminal unless a screen saver reports the screen locked.
 * Each request becomes a heap-allocated Pending that passes through asynchronous D-Bus callbacks:
 * get the session bus, ask the screen savers in turn, then send. Whichever step ends the chain
 * frees it, and the shared alive flag is checked before the notifier is used, since that may be
 * gone by then. The application is registered at the first send, and the outcome, good or bad, is
 * kept for later ones.
 */
#include "shell/gtk/notifications.h"

#include "core/app_info.h"

#include <array>
#include <cstdio>
#include <memory>

namespace bw::shell::gtk {

namespace {

// How long the screen saver may take to say whether the screen is locked.
constexpr int screen_saver_timeout_ms = 500;

// The name is used twice in the GetActive call, as the bus name and as the interface.
struct ScreenSaver {
    const char* name;
    const char* path;
};
// GNOME's own first, then the freedesktop one that KDE, Xfce and others offer.
constexpr std::array screen_savers {
    ScreenSaver { "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver" },
    ScreenSaver { "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver" },
};

// Built from the terminal alone, not its window: terminal "7" gives "terminal-7", and a later
// notification with the same id replaces the earlier one.
std::string notification_id(const std::string& terminal_id)
{
    return "terminal-" + terminal_id;
}

}

// Holds copies of the strings, because the caller's references may be gone when the callbacks run.
// The bus stays null until g_bus_get_finish hands over a reference, which the step that ends the
// chain must release.
struct DesktopNotifier::Pending {
    DesktopNotifier* notifier;
    std::weak_ptr<bool> alive;
    std::string window_label;
    std::string terminal_id;
    std::string title;
    std::string body;
    GDBusConnection* bus = nullptr;
};

DesktopNotifier::DesktopNotifier(Activate on_activate)
    : m_on_activate(std::move(on_activate))
{
}

// Requests under way are not cancelled. Their callbacks find the flag false or the weak pointer
// expired, and free their Pending without calling send.
DesktopNotifier::~DesktopNotifier()
{
    *m_alive = false;
    if (m_application)
        g_object_unref(m_application);
}

GApplication* DesktopNotifier::make_application(GApplicationFlags flags)
{
    GApplication* application = g_application_new(app_info::bundle_id, flags);
    // The target is the pair of window label and terminal id; its type must match the value that
    // send attaches, or the action is not activated.
    GSimpleAction* action = g_simple_action_new("activate-terminal", G_VARIANT_TYPE("(ss)"));
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* target, gpointer data) {
                         const gchar* label = nullptr;
                         const gchar* terminal = nullptr;
                         // "&s" borrows the strings from the target, so they are not freed here.
                         g_variant_get(target, "(&s&s)", &label, &terminal);
                         auto* self = static_cast<DesktopNotifier*>(data);
                         if (self->m_on_activate)
                             self->m_on_activate(label, terminal);
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
    // The action map holds its own reference, so this one can go.
    g_object_unref(action);
    // Windows open through the host, never through the bus; an Activate call from outside changes nothing.
    g_signal_connect(application, "activate", G_CALLBACK(+[](GApplication*, gpointer) {}), nullptr);
    return application;
}

bool DesktopNotifier::ensure_registered()
{
    if (m_application)
        return true;
    if (m_failed)
        return false;
    g_set_application_name(app_info::product_name);
    // Owning the app id on the bus lets desktops that activate notifications by that name (GNOME
    // Shell) reach this process. When another process owns it already, this one registers without
    // the name: its notifications still show, and services that answer the sender (the freedesktop
    // one) still deliver their clicks.
    GError* error = nullptr;
    GApplication* application = make_application(G_APPLICATION_DEFAULT_FLAGS);
    bool registered = g_application_register(application, nullptr, &error);
    if (registered && g_application_get_is_remote(application)) {
        // A remote instance would pass its actions on to the process that owns the name, so it is
        // discarded before anything keeps it. The first registration succeeded, so error is still
        // null and can be used again.
        g_object_unref(application);
        application = make_application(G_APPLICATION_NON_UNIQUE);
        registered = g_application_register(application, nullptr, &error);
    }
    if (!registered) {
        std::fprintf(stderr, "brindlewick: desktop notifications are off: %s\n",
                     error ? error->message : "no session bus");
        g_clear_error(&error);
        g_object_unref(application);
        m_failed = true;
        return false;
    }
    m_application = application;
    return true;
}

void DesktopNotifier::show(const std::string& window_label, const std::string& terminal_id, const std::string& title,
                           const std::string& body)
{
    auto* pending = new Pending { this, m_alive, window_label, terminal_id, title, body, nullptr };
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            auto* pending = static_cast<Pending*>(data);
            pending->bus = g_bus_get_finish(result, nullptr);
            if (!pending->bus) {
                // No session bus: the registration fails and says so, once.
                std::unique_ptr<Pending> gone(pending);
                if (auto alive = pending->alive.lock(); alive && *alive)
                    pending->notifier->send(*pending);
                return;
            }
            ask_screen_saver(pending, 0);
        },
        pending);
}

// Takes over the Pending and asks one service per step. If index 0 fails, 1 is asked; if that
// fails too, 2 equals the array size and the notification is sent. At 500 ms each, the two
// questions take about a second at most.
void DesktopNotifier::ask_screen_saver(Pending* pending, std::size_t index)
{
    if (index >= screen_savers.size()) {
        // No screen saver answered: the screen counts as unlocked.
        std::unique_ptr<Pending> done(pending);
        if (auto alive = pending->alive.lock(); alive && *alive)
            pending->notifier->send(*pending);
        g_object_unref(pending->bus);
        return;
    }
    const ScreenSaver& saver = screen_savers[index];
    struct Ask {
        Pending* pending;
        std::size_t index;
    };
    // Without auto-start, asking never launches a screen saver service that is not running; that
    // simply counts as no answer.
    g_dbus_connection_call(
        pending->bus, saver.name, saver.path, saver.name, "GetActive", nullptr, G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, screen_saver_timeout_ms, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Ask> ask(static_cast<Ask*>(data));
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            // A missing service, a timeout and a reply of another type all end up here. The
            // Pending moves on to the next step, while this Ask is freed on return.
            if (!reply)
                return ask_screen_saver(ask->pending, ask->index + 1);
            gboolean locked = FALSE;
            g_variant_get(reply, "(b)", &locked);
            g_variant_unref(reply);
            std::unique_ptr<Pending> pending(ask->pending);
            // A notification that meets a locked screen is dropped, not kept until it is unlocked.
            if (!locked) {
                if (auto alive = pending->alive.lock(); alive && *alive)
                    pending->notifier->send(*pending);
            }
            g_object_unref(pending->bus);
        },
        new Ask { pending, index });
}

void DesktopNotifier::send(const Pending& pending)
{
    if (!ensure_registered())
        return;
    GNotification* notification = g_notification_new(pending.title.c_str());
    if (!pending.body.empty())
        g_notification_set_body(notification, pending.body.c_str());
    // The "app." prefix makes GLib look the action up on the application, where make_application
    // added it without the prefix.
    g_notification_set_default_action_and_target_value(
        notification, "app.activate-terminal",
        g_variant_new("(ss)", pending.window_label.c_str(), pending.terminal_id.c_str()));
    g_application_send_notification(m_application, notification_id(pending.terminal_id).c_str(), notification);
    g_object_unref(notification);
}

}
