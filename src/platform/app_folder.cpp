/*
 * Resolves data file names against one folder: the override if one is set, otherwise the
 * executable's own.
 */
#include "platform/app_folder.h"

#include <mutex>

#include "platform/executable_path.h"

namespace quarnel {

namespace {
std::mutex folder_mutex;
std::filesystem::path folder_override;
}  // namespace

std::filesystem::path application_folder() {
  {
    std::lock_guard lock(folder_mutex);
    // The copy is made under the lock, so a concurrent set_application_folder cannot change it
    // midway.
    if (!folder_override.empty()) return folder_override;
  }
  return executable_path().parent_path();
}

void set_application_folder(const std::filesystem::path& folder) {
  std::lock_guard lock(folder_mutex);
  // An empty path brings the executable's folder back.
  folder_override = folder;
}

std::filesystem::path get_path(const std::string& filename) {
  return application_folder() / std::filesystem::u8path(filename);
}

std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace quarnel
