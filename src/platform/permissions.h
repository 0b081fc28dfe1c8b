#pragma once

#include <filesystem>

namespace quarnel {

// Makes target (a file, or a folder with everything beneath it) writable and gives every
// local user full control of it. Only Windows needs this repair; elsewhere it returns at
// once. Never reports a failure: a folder that stays locked shows up as an empty or
// unreadable spec list, which the operator does notice.
void grant_full_control(const std::filesystem::path& target);

// The system's own answer whether the running user may write to path (no probe is made).
bool has_write_access(const std::filesystem::path& path);

}  // namespace quarnel
