/*
 * Draws uniform integers from one shared generator, or from a replacement function when one is
 * set. A single mutex guards both, so the generator's state advances for one caller at a time.
 */
#include "values/random_source.h"

#include <mutex>
#include <random>
#include <utility>

namespace quarnel {

namespace {

std::mutex source_mutex;
RandomIntSource test_source;

std::mt19937_64& engine() {
  // Seeded from the system on first use, so every run of the program draws differently.
  static std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(),
                       device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  return generator;
}

}  // namespace

std::int64_t random_int(std::int64_t a, std::int64_t b) {
  // uniform_int_distribution requires a <= b.
  if (a > b) std::swap(a, b);
  std::unique_lock lock(source_mutex);
  if (test_source) {
    // Copied under the lock but called after unlocking, so a source that itself calls random_int
    // does not deadlock.
    RandomIntSource source = test_source;
    lock.unlock();
    return source(a, b);
  }
  std::uniform_int_distribution<std::int64_t> distribution(a, b);
  return distribution(engine());
}

void set_random_source_for_testing(RandomIntSource source) {
  std::lock_guard lock(source_mutex);
  test_source = std::move(source);
}

}  // namespace quarnel
