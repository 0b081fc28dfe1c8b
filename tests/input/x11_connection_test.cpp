// Errors of requests sent without waiting for the server: they surface at the next check of
// their own connection, once, and never end the process.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// The X headers last: their macros (None, Bool, Status) break the ones above.
#include "platform/input_layer.h"
#include "platform/x11/x11_connection.h"

namespace quarnel {
namespace {

TEST(X11Connection, ALateErrorSurfacesOnceAtTheNextCheck) {
  X11Connection sending;
  X11Connection other;
  sending.keep_late_errors();
  EXPECT_NO_THROW(sending.check_late_errors("nothing yet"));

  // No such window: the server answers with an error nobody waits for.
  XMapWindow(sending.get(), 0x1fffffff);
  XFlush(sending.get());
  // The error is on its way; the check waits for nothing, so it is repeated until it came.
  bool thrown = false;
  for (int i = 0; i < 200 && !thrown; ++i) {
    try {
      sending.check_late_errors("mapping");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } catch (const InputError& e) {
      thrown = true;
      EXPECT_NE(std::string(e.what()).find("mapping failed: BadWindow"), std::string::npos)
          << e.what();
    }
  }
  EXPECT_TRUE(thrown);
  EXPECT_NO_THROW(sending.check_late_errors("after the report"));

  // A trap still takes what arrives while it lives.
  {
    X11ErrorTrap trap(sending.get());
    XMapWindow(sending.get(), 0x1ffffffe);
    EXPECT_TRUE(trap.sync_and_failed());
  }
  EXPECT_NO_THROW(sending.check_late_errors("after the trap"));
  EXPECT_NO_THROW(other.check_late_errors("the other connection"));
}

}  // namespace
}  // namespace quarnel
