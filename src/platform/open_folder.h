#pragma once

#include <filesystem>

namespace quarnel {

// Shows folder in the desktop's file manager and returns without waiting for it. The path
// reaches the opener as one whole argument, never through a shell. Throws
// std::system_error with the system's reason when the opener cannot be started.
void open_folder(const std::filesystem::path& folder);

}  // namespace quarnel
