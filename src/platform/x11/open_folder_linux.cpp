#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/open_folder.h"
#include "platform/x11/spawn_detached.h"

namespace quarnel {

void open_folder(const std::filesystem::path& folder) {
  // The path is xdg-open's only argument, never part of a command line a shell would read.
  const std::string program = "xdg-open";
  if (const int rc = spawn_detached(program, {folder.string()}, true); rc != 0) {
    throw std::system_error(rc, std::generic_category(), program);
  }
}

}  // namespace quarnel
