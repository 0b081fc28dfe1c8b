#pragma once

namespace quarnel {

// Asks the C library to keep the memory the program frees for its next allocations instead
// of handing large blocks back to the system at once. Every screen probe allocates and frees
// buffers of up to some megabytes (the reduced screens, transforms, the picture); memory fresh
// from the system costs a page fault for every 4 KiB on its first touch, and on the virtual
// machines measured that was over a millisecond of each probe. Process-wide and harmless to
// repeat; where the C library has no such control it does nothing.
void keep_freed_memory_for_reuse() noexcept;

}  // namespace quarnel
