#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace quarnel {

// A clipboard the platform backend reads and writes itself, without the GUI toolkit, so a
// macro worker's clipboard call needs no trip to the GUI thread. Texts are UTF-8. Both calls
// may be made from any thread and are bounded in time; failures are InputError.
class NativeClipboard {
 public:
  virtual ~NativeClipboard() = default;
  // The clipboard's text; empty when it holds none or no one owns it.
  virtual std::string read_text() = 0;
  // Takes the clipboard with this text and keeps offering it until another program takes
  // the clipboard.
  virtual void write_text(const std::string& utf8_text) = 0;

  // How often another program has been handed our text so far (lists of forms and the like
  // do not count), and a wait until that number differs from `since` or the deadline passes;
  // tells which.
  virtual std::uint64_t handovers() = 0;
  virtual bool wait_handover(std::uint64_t since,
                             std::chrono::steady_clock::time_point deadline) = 0;
};

}  // namespace quarnel
