/*
 * Names the calling thread, keeping at most 15 bytes because Linux rejects longer names.
 */
#include <pthread.h>

#include <cstring>

#include "platform/thread_name.h"

namespace quarnel {

void set_current_thread_name(const char* name) noexcept {
  char cut[16] = {};
  std::strncpy(cut, name, sizeof cut - 1);
  pthread_setname_np(pthread_self(), cut);
}

}  // namespace quarnel
