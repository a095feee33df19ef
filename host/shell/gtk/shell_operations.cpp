// The desktop shell's own operations, which the page calls beside the command table.
#include "shell/gtk/shell_operations.h"

#include "shell/gtk/dialogs.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/opener.h"
#include "shell/gtk/window.h"

#include <memory>

namespace bw::shell::gtk {

// Handlers receive their arguments already bound by prepare. A handler either answers through
// call.reply before it returns or moves the reply out to answer later; a reply left in the call is
// failed by its destructor.
void GtkShell::register_shell_operations()
{
    // The page's bridge has started: the events kept for it go out after this answer.
    m_operations.add<>("webview.ready", {}, [this](ShellCall& call) {
        call.reply.succeed(nullptr);
        page_started(call.window);
    });
    m_operations.add<std::string>("window.setTitle", { "title" }, [](ShellCall& call, std::string title) {
        gtk_window_set_title(GTK_WINDOW(call.window.widget), title.c_str());
        call.reply.succeed(nullptr);
    });
    m_operations.add<std::optional<bool>>("window.interceptClose", { "enabled" },
                                          [](ShellCall& call, std::optional<bool> enabled) {
                                              // While this is set, on_delete_event keeps the
                                              // window open and sends the page "close-requested"
                                              // instead. A call without the argument turns it on.
                                              call.window.intercept_close = enabled.value_or(true);
                                              call.reply.succeed(nullptr);
                                          });
    m_operations.add<>("window.close", {}, [this](ShellCall& call) {
        // Destroyed after this call has been answered.
        call.reply.succeed(nullptr);
        // On the main thread with its loop running, this destroys the window at once, and the
        // Window behind call.window is freed with it, so nothing may use it afterwards. Destroying
        // emits no delete-event, so intercept_close does not hold it back, and a page that
        // intercepts closing can still close itself here.
        close_window_later(call.window.label);
    });
    // A desktop notification about a terminal of this window; activating it raises the window, and
    // its page hears "notification-activated" with the terminal id to show that tab.
    m_operations.add<std::string, std::string, std::string>(
        "notification.show", { "terminalId", "title", "body" },
        [this](ShellCall& call, std::string terminal_id, std::string title, std::string body) {
            // Created at the first notification and then shared by all windows, which is why the
            // callback gets a label and does not capture the calling window.
            if (!m_notifier) {
                m_notifier =
                    std::make_unique<DesktopNotifier>([this](const std::string& label, const std::string& terminal) {
                        // The notification can outlast its window, so the label is looked up at
                        // the click; if no window has it any more, the click does nothing.
                        Window* window = find(label);
                        if (!window)
                            return;
                        gtk_window_present(GTK_WINDOW(window->widget));
                        deliver(*window, "notification-activated", terminal);
                    });
            }
            m_notifier->show(call.window.label, terminal_id, title, body);
            // Answered without waiting for the screen saver, so success does not tell the page
            // that anything was shown.
            call.reply.succeed(nullptr);
        });
    m_operations.add<std::string>("opener.openUrl", { "url" }, [](ShellCall& call, std::string url) {
        auto opened = open_external_url(url);
        opened ? call.reply.succeed(nullptr) : call.reply.fail(opened.error());
    });
    m_operations.add<std::optional<std::string>, std::optional<bool>, std::optional<bool>,
                     std::optional<std::vector<DialogFilter>>, std::optional<PathArgument>>(
        "dialog.open", { "title", "directory", "multiple", "filters", "defaultPath" },
        [this](ShellCall& call, std::optional<std::string> title, std::optional<bool> directory,
               std::optional<bool> multiple, std::optional<std::vector<DialogFilter>> filters,
               std::optional<PathArgument> default_path) {
            // An answer supplied by next_dialog_answer goes straight to the page, and no dialog is
            // shown.
            if (auto answer = next_dialog_answer())
                return call.reply.succeed(*answer);
            OpenDialogOptions options { .title = std::move(title),
                                        .directory = directory.value_or(false),
                                        .multiple = multiple.value_or(false),
                                        .filters = std::move(filters).value_or(std::vector<DialogFilter> {}),
                                        .default_path = default_path ? std::optional(std::move(default_path->value))
                                                                     : std::nullopt };
            // Reply is move-only, so it is shared to let the callback be copied. The dialog's
            // result may come after this handler has returned and its ShellCall is gone. Should
            // the callback be destroyed without running, the last owner's release fails the call,
            // so the page still gets an answer.
            auto reply = std::make_shared<Reply>(std::move(call.reply));
            show_open_dialog(GTK_WINDOW(call.window.widget), options, [reply](CommandResult result) {
                if (result)
                    reply->succeed(*result);
                else
                    reply->fail(result.error());
            });
        });
}

// Binds the arguments before anything runs, so a call that cannot be bound fails with the binding
// error and has no effect. The ShellCall lives on this stack frame, so a handler must not keep a
// reference to it.
void GtkShell::run_shell_operation(Window& window, const std::string& name, const nlohmann::json& args, Reply reply)
{
    auto bound = m_operations.prepare(name, args);
    if (!bound)
        return reply.fail(bound.error());
    startup_mark(window, name);
    ShellCall call { window, std::move(reply) };
    (*bound)(call);
}

}
