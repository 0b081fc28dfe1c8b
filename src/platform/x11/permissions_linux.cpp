#include <unistd.h>

#include "platform/permissions.h"

namespace quarnel {

// Linux folders beside the program belong to the user who installed it; nothing to repair.
void grant_full_control(const std::filesystem::path&) {}

bool has_write_access(const std::filesystem::path& path) {
  return ::access(path.c_str(), W_OK) == 0;
}

}  // namespace quarnel
