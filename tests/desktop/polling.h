#pragma once

#include <chrono>
#include <thread>

namespace quarnel::e2e {

// Asks fn until it returns a value that tests true or the time is up, and returns its last
// answer. For what another process does, which no notification of ours announces.
template <typename Fn>
auto wait_for(Fn fn, std::chrono::milliseconds limit) -> decltype(fn()) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto v = fn();
    if (v || std::chrono::steady_clock::now() > until) return v;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

}  // namespace quarnel::e2e
