#pragma once

namespace quarnel {

// Names the calling thread for debuggers and process lists. Where names are limited in
// length (15 bytes on Linux) the name is cut. Failures are ignored: a name is only a help.
void set_current_thread_name(const char* name) noexcept;

}  // namespace quarnel
