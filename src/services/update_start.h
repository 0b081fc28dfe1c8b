#pragma once

#include "services/update_check.h"

namespace quarnel {

// What a check in the running program uses: the curl client, the address of this build (or
// of QUARNEL_UPDATE_BASE_URL), the key built in, the system's temporary folder, boxes on the
// GUI thread, the real process start and the immediate exit.
UpdateServices make_update_services();

// One check on a thread of its own that does not keep the program alive; returns at once.
void start_update_check();

}  // namespace quarnel
