// A probe's buffers, freed, serve the next probe: no fresh pages from the system, each of
// which costs a fault on its first touch.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/memory_reuse.h"

namespace quarnel {
namespace {

long faults_of_this_thread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

std::uint8_t* volatile kept_alive;

// One probe's worth of large blocks: a 2560 x 1440 screen and some reduced copies of it.
long faults_of_one_round() {
  const long before = faults_of_this_thread();
  std::vector<void*> blocks;
  for (std::size_t size : {std::size_t{2560} * 1440 * 4, std::size_t{3} << 20,
                           std::size_t{900} << 10, std::size_t{300} << 10}) {
    auto* block = static_cast<std::uint8_t*>(std::malloc(size));
    std::memset(block, 1, size);
    kept_alive = block;
    blocks.push_back(block);
  }
  for (void* block : blocks) std::free(block);
  return faults_of_this_thread() - before;
}

TEST(MemoryReuse, BlocksOfAProbeAreReusedWithoutFreshPagesOnEveryThread) {
  keep_freed_memory_for_reuse();
  // The search's workers are threads of their own, with heaps of their own.
  std::vector<long> worker;
  std::thread([&] {
    for (int round = 0; round < 3; ++round) worker.push_back(faults_of_one_round());
  }).join();
  // The first round touches about 5,000 new pages, which the count must see; the later ones
  // a few hundred at most (a heap's edges), where without the setting they touched as many.
  ASSERT_GT(worker[0], 1000);
  EXPECT_LT(worker[1], worker[0] / 10);
  EXPECT_LT(worker[2], worker[0] / 10);
  faults_of_one_round();
  EXPECT_LT(faults_of_one_round(), worker[0] / 10) << "on the main thread";
}

}  // namespace
}  // namespace quarnel
