/*
 * Four threads call random_int at once, with an occasional calculate_spec_value in between. Bad
 * results are only counted in an atomic, which is checked once after the threads have joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "values/random_source.h"
#include "values/spec_line.h"

namespace quarnel {
namespace {

// The GUI thread and macro workers draw at once.
TEST(RandomSourceThreads, ConcurrentDrawsStayInRange) {
  std::atomic<int> out_of_range{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        const std::int64_t v = random_int(-3, 3);
        if (v < -3 || v > 3) ++out_of_range;
        // This line is valid, so empty text counts as a failure.
        if (i % 100 == 0 && calculate_spec_value("10 +-2").empty()) ++out_of_range;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(out_of_range.load(), 0);
}

}  // namespace
}  // namespace quarnel
