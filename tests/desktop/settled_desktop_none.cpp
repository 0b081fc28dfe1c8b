#include "settled_desktop.h"

namespace quarnel::e2e {

// The desktop tests run on X11 only; a Windows build of the GUI tests has nothing to wait for.
void wait_for_settled_desktop(std::chrono::milliseconds) {}

}  // namespace quarnel::e2e
