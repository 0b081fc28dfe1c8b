#include "settled_desktop.h"

namespace quarnel::e2e {

// Windows hands out no window ids of ended programs to new ones in a way a shell could mistake.
void wait_for_settled_desktop(std::chrono::milliseconds) {}

}  // namespace quarnel::e2e
