/*
 * Finds the running program's path through /proc/self/exe, falling back to "quarnel" in the
 * current directory.
 */
#include <system_error>

#include "platform/executable_path.h"

namespace quarnel {

std::filesystem::path executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec) / "quarnel";
  return path;
}

}  // namespace quarnel
