#pragma once

#include <filesystem>

namespace quarnel {

// Full path of the running program file, as the operating system knows it.
std::filesystem::path executable_path();

}  // namespace quarnel
