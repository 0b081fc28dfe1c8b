#pragma once

#include <string>

namespace quarnel {

enum class InstanceLock {
  acquired,         // this copy is the only one in the operator's session
  already_running,  // another copy holds the lock
  unavailable,      // the lock could not be made; run without the guard
};

// Takes the session-wide lock of the given name. The system frees it when the process dies,
// so a crashed copy never blocks the next start.
InstanceLock acquire_instance_lock(const std::string& name);

// Gives the lock back; safe to call more than once and without a lock.
void release_instance_lock() noexcept;

}  // namespace quarnel
