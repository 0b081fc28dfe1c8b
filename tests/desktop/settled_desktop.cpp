/*
 * Opens a short-lived XDesktop connection and polls it until the window manager lists no vanished
 * client or the limit passes.
 */
#include "settled_desktop.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

#include "x_desktop.h"

namespace quarnel::e2e {

void wait_for_settled_desktop(std::chrono::milliseconds limit) {
  std::unique_ptr<XDesktop> desktop;
  try {
    desktop = std::make_unique<XDesktop>();
  } catch (const std::runtime_error&) {
    return;  // no display to settle: the tests say so themselves
  }
  const auto until = std::chrono::steady_clock::now() + limit;
  std::optional<XId> gone;
  // The query comes before the clock, so even a zero limit looks once, and gone holds the latest
  // answer for the report below.
  while ((gone = desktop->listed_but_gone()) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (gone) {
    std::fprintf(stderr,
                 "desktop: the window manager still lists window 0x%lx of an ended program "
                 "after %lld ms\n",
                 *gone, static_cast<long long>(limit.count()));
  }
}

}  // namespace quarnel::e2e
