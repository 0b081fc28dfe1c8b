#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/native_clipboard.h"
#include "platform/x11/x11_clipboard_owner.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_selection_atoms.h"

namespace quarnel {

// The CLIPBOARD selection read and written over connections of our own: a read asks the
// owner for UTF8_STRING (then STRING, then TEXT) and takes long texts in pieces; a write
// takes the selection and serves it from the owner's thread until another program takes it.
// A read of our own text needs no conversation. Thread-safe.
//
// Each request names a property of its own and carries the server's time of the read, and
// only the answer that repeats both is taken: an owner that answers after its read has
// failed, or after it lost the selection, writes where no later read looks.
class X11Clipboard final : public NativeClipboard {
 public:
  struct ReadLimits {
    // Longest silence of the owner: before its answer, and between two pieces of a long text.
    std::chrono::milliseconds silence = std::chrono::seconds(2);
    // Longest read altogether, however the owner paces its pieces: each piece renews the
    // silence, and an owner sending 200 bytes every 1.5 s would hold a macro's read for as
    // long as it likes. A responsive owner hands over even the largest text in a fraction of
    // a second (15 MiB from xclip: about 0.1 s); the rest leaves room for a slow one.
    std::chrono::milliseconds whole = std::chrono::seconds(5);
    // Largest text taken: far above any copied value, LOT list or prompt, and low enough that
    // an owner announcing or sending endless pieces is refused before memory runs short.
    std::size_t largest_text = 16 * 1024 * 1024;
  };

  X11Clipboard() : X11Clipboard(ReadLimits{}) {}
  explicit X11Clipboard(ReadLimits limits);  // InputError when the server cannot be reached

  // InputError when the owner does not answer within the limits or its text is too large;
  // never a text taken in part.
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
    unsigned long announced = 0;  // INCR: the owner's lower bound of the whole text's size
  };
  // One read: when it must be done by, and the server time its requests carry.
  struct Read {
    std::chrono::steady_clock::time_point deadline;
    Time time = CurrentTime;
  };
  class PropertyLease;

  // The rest: caller holds mutex_.
  Time server_time(std::chrono::steady_clock::time_point deadline);
  // nullopt: the owner has no text in this form.
  std::optional<Received> convert(Atom target, const Read& read);
  // nullopt when the property cannot be read; InputError when it holds more than `room` bytes.
  std::optional<Received> read_property(Atom property, std::size_t room);
  // Waits for the owner's next move within the silence and the read's deadline; InputError
  // naming `silent` when the silence ran out first.
  void await(int type, XEvent& event, const Read& read,
             const std::function<bool(const XEvent&)>& wanted, const char* silent);
  bool wait_for(int type, XEvent& event, std::chrono::steady_clock::time_point deadline,
                const std::function<bool(const XEvent&)>& wanted);
  std::string decode(const Received& received);

  const ReadLimits limits_;
  X11ClipboardOwner owner_;
  std::timed_mutex mutex_;
  X11Connection connection_;
  X11SelectionAtoms atoms_;
  Window window_ = None;
  // Names of properties for the owners' answers. A name comes back here once its
  // conversation has ended; one that an owner may still write to (no answer in time, a text
  // given up midway) is never used again. New names are interned as needed, so their number
  // grows by one per read that failed at most.
  std::vector<Atom> free_properties_;
  unsigned named_properties_ = 0;
  std::atomic<std::uint64_t> pieced_reads_{0};
};

}  // namespace quarnel
