#pragma once

#include <filesystem>
#include <string>

namespace quarnel {

// Every data file lives beside the executable, never in the working folder, so the
// tool finds its settings however the operator started it.
std::filesystem::path application_folder();

// Tests and tools point the program at a scratch folder instead of the executable's.
void set_application_folder(const std::filesystem::path& folder);

// Joins a file name to the application folder. Creates, opens and tests nothing.
std::filesystem::path get_path(const std::string& filename);

// A path as UTF-8 text, for boxes, logs and the input layer: a folder with Korean letters must
// read as such on every system.
std::string path_text(const std::filesystem::path& path);

}  // namespace quarnel
