#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "platform/sleeper.h"

namespace quarnel {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_taken(double request) {
  const auto start = Clock::now();
  real_sleeper().sleep_for(request);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A macro's wait gives the target application time to react: it must never end early,
// whatever the fraction of a second asked for.
TEST(RealSleeper, NeverEndsBeforeTheRequestedTime) {
  for (double request : {0.0005, 0.01, 0.0123, 0.05, 1.02}) {
    EXPECT_GE(seconds_taken(request), request) << request;
  }
}

TEST(RealSleeper, MeaninglessDurationsDoNotSleep) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double request : {0.0, -1.0, -inf, nan, inf}) {
    EXPECT_LT(seconds_taken(request), 0.5) << request;
  }
}

}  // namespace
}  // namespace quarnel
