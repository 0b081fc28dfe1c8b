#pragma once

namespace quarnel {

inline constexpr const char* mutex_name = "MyUniqueAppMutex";

// Gives the single-instance lock back; registered for normal exit.
void release_mutex() noexcept;

// What must happen before the process ends without waiting for its background threads.
void end_of_run() noexcept;

// Brings the program up in its fixed order, runs the GUI until the main window is closed and
// returns the exit status. A second copy shows its box and returns 0.
int run_quarnel(int argc, char** argv);

}  // namespace quarnel
