#pragma once

#include <functional>

namespace quarnel {

// Queues fn to run on the GUI thread's event loop and returns at once. Safe from any
// thread; fn is dropped if the application object is gone.
void post_to_gui(std::function<void()> fn);

// Runs fn on the GUI thread and waits for it; runs it directly when already there.
void run_on_gui_and_wait(const std::function<void()>& fn);

bool on_gui_thread();

}  // namespace quarnel
