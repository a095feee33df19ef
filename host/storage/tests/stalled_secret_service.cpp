// A Secret Service that never answers, as a keyring stuck on an unlock prompt looks to its callers.
// It starts a private session bus of its own (never the user's), owns org.freedesktop.secrets there
// and swallows every call made to it. Prints the bus address once it owns the name; ends, with its
// bus, when its standard input closes.
#include <gio/gio.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// GDBus runs this filter on its worker thread for messages in both directions and hands it
// ownership of the message: returning null drops it, so the reference has to be released first.
// Dropping also keeps GDBus from sending its automatic error reply to an unknown method, which
// would count as an answer. Replies pass through, because main itself waits for the one to
// RequestName.
GDBusMessage* swallow_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer)
{
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

// The fixed result 1 lets a caller report and exit in one expression, either directly or through
// finish, which hands the status on.
int fail(const std::string& why)
{
    std::fprintf(stderr, "stalled secret service: %s\n", why.c_str());
    return 1;
}

}

int main()
{
    // A writable array, since mkdtemp replaces the X characters in place with the name it created.
    char folder_template[] = "/tmp/bw-stalled-bus.XXXXXX";
    if (!::mkdtemp(folder_template))
        return fail("cannot create a folder for the bus");
    std::string folder = folder_template;
    std::string config = folder + "/bus.conf";
    // The bus listens on a socket inside the private folder. The policy has to allow owning names,
    // or the later RequestName would be refused.
    std::string config_text = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>session</type><listen>unix:dir=" +
                              folder +
                              "</listen><auth>EXTERNAL</auth>"
                              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    if (!g_file_set_contents(config.c_str(), config_text.c_str(), -1, nullptr))
        return fail("cannot write the bus configuration");

    // The bus ends with this process, however it ends.
    int address_pipe[2];
    if (::pipe(address_pipe) != 0)
        return fail("cannot make a pipe");
    pid_t bus = ::fork();
    if (bus == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(address_pipe[0]);
        // The daemon inherits the pipe's write end across exec and learns its number from the
        // argument: descriptor 4 gives "--print-address=4".
        std::string print = "--print-address=" + std::to_string(address_pipe[1]);
        ::execlp("dbus-daemon", "dbus-daemon", "--nofork", "--nosyslog", ("--config-file=" + config).c_str(),
                 print.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(address_pipe[1]);
    // The parent has closed its copy of the write end, so a bus that dies without printing, such
    // as the 127 exit when dbus-daemon is not found, ends the loop with an empty address instead
    // of blocking it.
    std::string address;
    char c;
    while (::read(address_pipe[0], &c, 1) == 1 && c != '\n')
        address += c;
    ::close(address_pipe[0]);
    // Used on each exit after the fork. The configuration file is removed before the folder
    // because rmdir takes only an empty one.
    auto finish = [&](int status) {
        ::kill(bus, SIGTERM);
        ::waitpid(bus, nullptr, 0);
        ::unlink(config.c_str());
        ::rmdir(folder.c_str());
        return status;
    };
    if (address.empty())
        return finish(fail("the bus did not start"));

    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection)
        return finish(fail(error->message));
    // Installed before the name is requested, so no call sent to that name can arrive unfiltered.
    g_dbus_connection_add_filter(connection, swallow_calls, nullptr, nullptr);
    // With flag 4 the bus does not queue the request when the name is taken, so any result but 1
    // means failure.
    constexpr guint32 do_not_queue = 4, primary_owner = 1;
    GVariant* reply =
        g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", do_not_queue),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply)
        return finish(fail(error->message));
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    if (result != primary_owner)
        return finish(fail("org.freedesktop.secrets has another owner"));

    // Standard output is fully buffered on a pipe, so without the flush the reader would wait for
    // this line while this process waits for its input to close.
    std::printf("%s\n", address.c_str());
    std::fflush(stdout);
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) { }
    g_object_unref(connection);
    return finish(0);
}
