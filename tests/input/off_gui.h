#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <future>

namespace quarnel::testing_support {

// Runs fn on a worker thread while the calling (GUI) thread keeps handling events, as during
// a macro run: the worker's clipboard calls are carried out on this thread meanwhile.
template <class Fn>
auto off_gui(Fn fn) -> decltype(fn()) {
  auto result = std::async(std::launch::async, std::move(fn));
  while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return result.get();
}

// Handles events until pred() holds or the limit passes; tells whether it held.
template <class Pred>
bool pump_until(Pred pred, std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

}  // namespace quarnel::testing_support
