#include "shell/gtk/main_thread.h"

#include <glib.h>

namespace bw::shell::gtk {

namespace {

gboolean run_job(gpointer data)
{
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_job(gpointer data)
{
    delete static_cast<std::function<void()>*>(data);
}

}

void run_on_main(std::function<void()> job)
{
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_job, new std::function<void()>(std::move(job)),
                               delete_job);
}

void run_when_idle(std::function<void()> job)
{
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_job, new std::function<void()>(std::move(job)), delete_job);
}

}
