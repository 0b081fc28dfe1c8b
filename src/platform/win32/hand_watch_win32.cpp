#include <atomic>
#include <mutex>

#include "platform/hand_watch.h"
#include "platform/input_layer.h"
#include "platform/win32/win32_hands.h"

namespace quarnel {

namespace {

// The system calls low-level hooks without a context; one watch per process is all there is.
std::mutex sink_mutex;
HandCallback sink;
std::atomic<bool> watched{false};

class Win32HandWatch final : public HandWatch {
 public:
  explicit Win32HandWatch(HandCallback callback) {
    std::lock_guard lock(sink_mutex);
    if (watched.load()) throw InputError("a hand watch is already running");
    sink = std::move(callback);
    watched.store(true);
  }
  ~Win32HandWatch() override {
    std::lock_guard lock(sink_mutex);
    watched.store(false);
    sink = nullptr;
  }
};

}  // namespace

bool win32_hands_watched() noexcept { return watched.load(); }

void report_win32_hand(HandInput::Kind kind, const std::string& seen,
                       std::optional<ScreenPoint> at) noexcept {
  try {
    std::lock_guard lock(sink_mutex);
    if (sink) sink(HandInput{kind, seen, at});
  } catch (...) {
    // The hook must return whatever the watcher does.
  }
}

// The keyboard and pointer hooks that sleep prevention puts in place carry the presses: their
// events say whether a program injected them (SendInput, this program's own input among them).
std::unique_ptr<HandWatch> watch_for_hands(HandCallback callback) {
  if (!callback) throw InputError("no callback for the hand watch");
  if (!win32_low_level_hooks_in_place()) {
    throw InputError("the system-wide keyboard and pointer hooks are not in place");
  }
  return std::make_unique<Win32HandWatch>(std::move(callback));
}

}  // namespace quarnel
