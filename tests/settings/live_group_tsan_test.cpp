#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "settings/settings_store.h"

namespace quarnel {
namespace {

// Every value of generation g is g, so a reader that ever sees two different numbers in one
// group has seen a partly replaced group.
SettingsGroup generation(int g) {
  return {{"delay", g}, {"wake_key", std::to_string(g)}, {"point", Array{g, g}}, {"last", g}};
}

bool consistent(const SettingsGroup& group) {
  const Value* first = find_value(group, "delay");
  if (first == nullptr || group.size() != 4) return false;
  int g = static_cast<int>(std::get<std::int64_t>(first->data));
  return Value(group) == Value(generation(g));
}

TEST(LiveGroupConcurrency, ReadersSeeWholeGroupsWhileTheGroupIsReplaced) {
  LiveGroup live(generation(0));
  constexpr int replacements = 20000;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<long> reads{0};

  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      while (!done.load()) {
        auto group = live.get();
        if (!consistent(*group)) torn.fetch_add(1);
        if (!live.value("point")) torn.fetch_add(1);
        reads.fetch_add(1);
      }
    });
  }
  for (int g = 1; g <= replacements; ++g) live.replace(generation(g));
  done.store(true);
  for (auto& t : readers) t.join();

  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(live.value("last"), Value(replacements));
}

}  // namespace
}  // namespace quarnel
