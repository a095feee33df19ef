#pragma once

#include <functional>

namespace bw::shell::gtk {

// Runs the job on the GTK main thread: at once when called there while the main loop runs, else
// at the loop's next turn, in the order of the calls. Callable from any thread. Once the main loop
// has ended (close_main_queue) jobs are dropped unrun. A job that throws is logged.
void run_on_main(std::function<void()> job);

// Runs the job on the main thread once nothing more urgent is waiting (after the current signal's
// handlers, including the toolkit's own, have run).
void run_when_idle(std::function<void()> job);

// Called on the main thread when its loop has ended: jobs still waiting are dropped (here, on the
// main thread), later ones too.
void close_main_queue();

}
