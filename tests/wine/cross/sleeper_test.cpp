#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/sleeper.h"

namespace quarnel::wine_test {
namespace {

// A macro waits 10 ms after every action; a timer that rounds up to the 15.6 ms system tick
// stretches every step by half, and one that wakes early shortens the target's time. How close
// to 10 ms the waits come on a quiet machine is a figure, not a verdict: other programs' load
// makes a wait later by milliseconds (a median of 12.0 ms was seen with every core busy), so
// the bound here lies below the system tick: rounding to the tick fails, a loaded machine not.
TEST(Sleeper, TenMillisecondWaitIsNeverEarlyNorRoundedToTheSystemTick) {
  std::vector<double> waited;
  for (int i = 0; i < 21; ++i) {
    const auto start = std::chrono::steady_clock::now();
    real_sleeper().sleep_for(0.010);
    waited.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(waited.begin(), waited.end());
  const double median = waited[waited.size() / 2];
  EXPECT_GE(waited.front(), 9.9) << "woke early";
  EXPECT_LT(median, 14.0) << "median wait " << median << " ms";
}

}  // namespace
}  // namespace quarnel::wine_test
