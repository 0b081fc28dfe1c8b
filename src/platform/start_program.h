#pragma once

#include <filesystem>

namespace quarnel {

// Starts the executable file as a new process without arguments and returns without waiting
// for it. No shell comes between: the path is the program itself. On Windows it goes through
// the shell's "open" so that a manifest asking for elevation gets its prompt. Returns false
// when the program could not be started.
bool start_program_detached(const std::filesystem::path& program) noexcept;

}  // namespace quarnel
