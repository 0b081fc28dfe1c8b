#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_session.h"

namespace quarnel::e2e {

// What the end-to-end tests' fixtures share: they are skipped without a desktop, and a
// session's setup names the two programs this build made (QUARNEL_BINARY and
// TARGET_SIM_BINARY, which CMake gives every end-to-end program).
class E2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the virtual desktop";
  }

  static SessionSetup setup_with_programs(const std::string& tag) {
    SessionSetup setup;
    setup.tag = tag;
    setup.quarnel_binary = QUARNEL_BINARY;
    setup.target_sim_binary = TARGET_SIM_BINARY;
    return setup;
  }

  // Presses the button (of either panel) and follows the macro to its end: the popup shows,
  // then goes. Returns the simulator's record once nothing more arrives.
  template <typename Button>
  static std::vector<RecordEntry> run_macro(Session& session, Button button) {
    using namespace std::chrono_literals;
    session.press(button);
    const auto popup = session.wait_for_popup(10s);
    if (!popup) {
      ADD_FAILURE() << "the running popup did not appear";
      return {};
    }
    if (!session.desktop().wait_until_gone(*popup, 120s)) {
      ADD_FAILURE() << "the running popup did not go";
    }
    return session.settled_record(300ms, 10s);
  }
};

}  // namespace quarnel::e2e
