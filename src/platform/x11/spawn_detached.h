#pragma once

#include <string>
#include <vector>

namespace quarnel {

// Starts a program directly (never through a shell) that outlives this process in a session of
// its own, with nothing inherited of what this process blocks or handles, and collects its exit
// on a thread of its own so no zombie stays. search_path looks the program up in PATH. Returns 0
// or the error number of the failed start.
int spawn_detached(const std::string& program, const std::vector<std::string>& arguments,
                   bool search_path);

}  // namespace quarnel
