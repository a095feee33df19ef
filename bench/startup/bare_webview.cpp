// The reference for start-up time and memory: a bare WebKitGTK window (GTK 3 and WebKitGTK 4.1, as
// the app uses) showing an empty page, with none of the app in it. It prints, on standard output:
//   bare-webview: script-message <µs>   a script injected at document start has posted a message
//                                       (what the app's bridge does with "webview.ready")
//   bare-webview: load-finished <µs>    the empty page has loaded
//   bare-webview: pss-kib <KiB> processes <n>
//                                       with --pss-after-ms=N, N ms after the load: the proportional
//                                       set size of this process and every process below it (the
//                                       web and network processes)
// Times are CLOCK_MONOTONIC in microseconds, the clock a launcher (Node's process.hrtime) reads too.
// With --exit the program ends once it has printed everything; otherwise it runs until killed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

namespace {

struct Options {
    int pss_after_ms = -1;
    bool exit_when_done = false;
};

Options options;
bool message_seen = false;
bool load_seen = false;

void mark(const char* what)
{
    std::printf("bare-webview: %s %lld\n", what, static_cast<long long>(g_get_monotonic_time()));
    std::fflush(stdout);
}

// Parent of every process, from /proc/<pid>/stat (the command name may hold spaces and parentheses,
// so the fields are read after its last closing parenthesis).
std::map<pid_t, pid_t> parents()
{
    std::map<pid_t, pid_t> out;
    DIR* proc = opendir("/proc");
    if (!proc)
        return out;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (!end || *end || pid <= 0)
            continue;
        std::ifstream file(std::string("/proc/") + entry->d_name + "/stat");
        std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 4 > stat.size())
            continue;
        // After ") " come the state (one character), a space and the parent's id.
        out[static_cast<pid_t>(pid)] = static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, nullptr, 10));
    }
    closedir(proc);
    return out;
}

long pss_kib(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(file, line))
        if (line.starts_with("Pss:"))
            return std::strtol(line.c_str() + 4, nullptr, 10);
    return 0;
}

void report_pss()
{
    auto all = parents();
    std::set<pid_t> tree { getpid() };
    for (bool grew = true; grew;) {
        grew = false;
        for (auto [pid, parent] : all)
            if (tree.contains(parent) && tree.insert(pid).second)
                grew = true;
    }
    long total = 0;
    for (pid_t pid : tree)
        total += pss_kib(pid);
    std::printf("bare-webview: pss-kib %ld processes %zu\n", total, tree.size());
    std::fflush(stdout);
}

void finish_if_done()
{
    if (options.exit_when_done && message_seen && load_seen && options.pss_after_ms < 0)
        gtk_main_quit();
}

gboolean on_pss_timer(gpointer)
{
    report_pss();
    if (options.exit_when_done)
        gtk_main_quit();
    return G_SOURCE_REMOVE;
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer)
{
    if (message_seen)
        return;
    message_seen = true;
    mark("script-message");
    finish_if_done();
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer)
{
    if (event != WEBKIT_LOAD_FINISHED || load_seen)
        return;
    load_seen = true;
    mark("load-finished");
    if (options.pss_after_ms >= 0)
        g_timeout_add(static_cast<guint>(options.pss_after_ms), on_pss_timer, nullptr);
    finish_if_done();
}

void usage()
{
    std::fprintf(stderr, "usage: bench_bare_webview [--pss-after-ms=N] [--exit]\n");
    std::exit(2);
}

}

int main(int argc, char** argv)
{
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "bare-webview: cannot open a display (is DISPLAY set? try xvfb-run)\n");
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--exit")
            options.exit_when_done = true;
        else if (arg.starts_with("--pss-after-ms="))
            options.pss_after_ms = std::atoi(argv[i] + 15);
        else
            usage();
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "ready");
    g_signal_connect(content, "script-message-received::ready", G_CALLBACK(on_message), nullptr);
    WebKitUserScript* script = webkit_user_script_new("window.webkit.messageHandlers.ready.postMessage(null);",
                                                      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
    g_object_unref(content);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);

    // The size of the app's first window.
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                              "<!doctype html><html><head><title></title></head><body></body></html>",
                              "http://localhost/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
