#include "platform/memory_reuse.h"

#include <cstdlib>  // defines __GLIBC__ where it is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quarnel {

void keep_freed_memory_for_reuse() noexcept {
#if defined(__GLIBC__)
  // Blocks up to the library's largest threshold (a screen of 2560 x 1440 is 14 MiB) come from
  // the heap rather than mappings of their own, and freed memory at the top of a heap stays
  // until much more than a probe's worth has gathered. Setting either ends glibc's own
  // adjustment of the other, so both are set.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

}  // namespace quarnel
