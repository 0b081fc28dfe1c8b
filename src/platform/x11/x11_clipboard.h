#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/native_clipboard.h"
#include "platform/x11/x11_clipboard_owner.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_selection_atoms.h"

namespace quarnel {

// The CLIPBOARD selection read and written over connections of our own: a read asks the
// owner for UTF8_STRING (then STRING, then TEXT) and takes long texts in pieces; a write
// takes the selection and serves it from the owner's thread until another program takes it.
// A read of our own text needs no conversation. Thread-safe.
class X11Clipboard final : public NativeClipboard {
 public:
  // Longest silence of an owner during one read before the read fails.
  static constexpr auto ANSWER_LIMIT = std::chrono::seconds(2);

  X11Clipboard();  // InputError when the server cannot be reached

  std::string read_text() override;
  void write_text(const std::string& utf8_text) override;
  std::uint64_t handovers() override { return owner_.handovers(); }
  bool wait_handover(std::uint64_t since, std::chrono::steady_clock::time_point deadline) override {
    return owner_.wait_handover(since, deadline);
  }

  // Whether the selection is ours at the server right now.
  bool owns_selection();
  // Texts received in pieces, and handed over in pieces, since the start.
  std::uint64_t pieced_reads_done() const { return pieced_reads_.load(); }
  std::uint64_t pieced_sends_done() const { return owner_.pieced_transfers_done(); }

 private:
  struct Received {
    Atom type = None;
    std::string bytes;
  };
  // Caller holds mutex_. nullopt: the owner has no text in this form.
  std::optional<Received> convert(Atom target);
  Received read_property(bool& ok);
  bool wait_for(int type, XEvent& event, std::chrono::steady_clock::time_point deadline,
                const std::function<bool(const XEvent&)>& wanted);
  std::string decode(const Received& received);

  X11ClipboardOwner owner_;
  std::mutex mutex_;
  X11Connection connection_;
  X11SelectionAtoms atoms_;
  Window window_ = None;
  std::atomic<std::uint64_t> pieced_reads_{0};
};

}  // namespace quarnel
