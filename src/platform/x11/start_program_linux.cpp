/*
 * Launches a program without arguments or PATH lookup; error numbers and exceptions both become
 * false.
 */
#include "platform/start_program.h"
#include "platform/x11/spawn_detached.h"

namespace quarnel {

bool start_program_detached(const std::filesystem::path& program) noexcept {
  try {
    return spawn_detached(program.string(), {}, false) == 0;
  } catch (...) {
    return false;
  }
}

}  // namespace quarnel
