#pragma once

#include <functional>

namespace bw::shell::gtk {

// Runs the job on the GTK main thread at its next turn; callable from any thread.
void run_on_main(std::function<void()> job);

// Runs the job on the main thread once nothing more urgent is waiting (after the current signal's
// handlers, including the toolkit's own, have run).
void run_when_idle(std::function<void()> job);

}
