#include "platform/memory_reuse.h"

namespace quarnel {

// The C runtime's heap offers no setting for when large blocks go back to the system.
void keep_freed_memory_for_reuse() noexcept {}

}  // namespace quarnel
