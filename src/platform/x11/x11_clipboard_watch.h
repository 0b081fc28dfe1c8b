#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

#include "platform/x11/x11_connection.h"

namespace quarnel {

// Counts the changes of the CLIPBOARD selection's owner that the XFixes extension reports.
// Every copy in an X application takes the selection anew, so the count moves on each copy,
// also when the copied text is the same. Thread-safe.
class X11ClipboardWatch {
 public:
  X11ClipboardWatch();

  // Includes every change the server has made up to this call.
  std::uint64_t count();
  bool wait_change(std::uint64_t since, std::chrono::steady_clock::time_point deadline);

 private:
  void drain();  // caller holds mutex_

  std::mutex mutex_;
  X11Connection connection_;
  int event_base_ = -1;  // -1: no XFixes, no signal
  std::uint64_t changes_ = 0;
};

}  // namespace quarnel
