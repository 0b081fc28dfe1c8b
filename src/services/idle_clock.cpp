#include "services/idle_clock.h"

#include <chrono>

namespace quarnel {

// The hook's callback must never wait on a lock hidden inside the atomic.
static_assert(std::atomic<double>::is_always_lock_free);

std::atomic<double> last_input_time{0.0};

double wall_clock_seconds() noexcept {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(since_epoch).count();
}

void update_last_input_time() noexcept { last_input_time.store(wall_clock_seconds()); }

}  // namespace quarnel
