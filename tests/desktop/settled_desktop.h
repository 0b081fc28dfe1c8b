#pragma once

#include <chrono>

namespace quarnel::e2e {

// Waits until the window manager has let go of the windows of programs that have ended: every
// client it lists still exists. The X server hands the window ids of a program that has ended
// to the next one that connects, and a window manager still busy with the old windows (openbox
// is, for seconds, after a run of keyboard-mapping changes) takes the new window for the old
// one and never shows it. Every desktop test process calls this before it opens a window.
// Without a display or a window manager it returns at once; when the limit passes it says so
// on stderr and returns.
void wait_for_settled_desktop(std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace quarnel::e2e
