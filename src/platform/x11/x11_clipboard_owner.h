#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_selection_atoms.h"

namespace quarnel {

// Holds the CLIPBOARD selection with a text of ours and hands it to every program that asks,
// on a thread of its own over a connection of its own, until another program takes the
// selection. A text too long for one request goes out in pieces (INCR). Thread-safe.
// The text is offered only in forms that readers take byte for byte: no
// `text/plain;charset=utf-8`, which GTK 3 reads with every CR LF and lone CR turned to LF.
class X11ClipboardOwner {
 public:
  // Longest text sent in one piece, and the size of the pieces beyond it.
  static constexpr long LARGEST_PIECE = 256 * 1024;

  X11ClipboardOwner();  // InputError when the server cannot be reached
  ~X11ClipboardOwner();
  X11ClipboardOwner(const X11ClipboardOwner&) = delete;
  X11ClipboardOwner& operator=(const X11ClipboardOwner&) = delete;

  // Takes the selection with this text; InputError when the server does not give it to us.
  void take(std::string utf8_text);
  // The window that owns the selection while we hold it.
  Window window() const { return window_; }
  // Our text while we believe we hold the selection; nullptr after another program took it.
  std::shared_ptr<const std::string> text() const;
  // Texts handed over in pieces, to the end, since the start.
  std::uint64_t pieced_transfers_done() const { return pieced_done_.load(); }
  // Requests for our text answered so far, and a wait for the next one.
  std::uint64_t handovers() const;
  bool wait_handover(std::uint64_t since, std::chrono::steady_clock::time_point deadline);

 private:
  struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    std::shared_ptr<const std::string> data;
    std::size_t offset = 0;
    std::chrono::steady_clock::time_point last_step;
  };

  void serve_loop();
  void wake();
  // The rest: caller holds mutex_.
  void handle(XEvent& event);
  void note_owner_change(const XEvent& event);
  void answer_request(const XSelectionRequestEvent& request);
  bool convert(Window requestor, Atom target, Atom property);
  bool convert_multiple(Window requestor, Atom property);
  void send_data(Window requestor, Atom property, Atom type,
                 std::shared_ptr<const std::string> data);
  void next_piece(Window requestor, Atom property);
  void drop_transfers_to(Window requestor);
  void drop_stalled_transfers();

  X11Connection connection_;
  X11SelectionAtoms atoms_;
  Window window_ = None;
  int wake_pipe_[2] = {-1, -1};

  mutable std::mutex mutex_;
  std::shared_ptr<const std::string> text_;  // set while we hold the selection
  // The text as Latin-1 (STRING) when every character has a place in it, else nullptr: the
  // list of forms offers STRING only then, so a program never picks a form that is refused.
  std::shared_ptr<const std::string> latin1_;
  Time owned_since_ = CurrentTime;
  Time last_change_ = CurrentTime;  // when the selection's owner last changed, as far as seen
  int fixes_event_base_ = -1;       // -1: the server reports no owner changes
  std::vector<Transfer> transfers_;
  std::uint64_t handovers_ = 0;
  std::condition_variable handed_over_;
  std::vector<Window> watched_;  // requestor windows whose property changes we select
  bool closing_ = false;
  std::atomic<std::uint64_t> pieced_done_{0};
  std::thread server_;
};

}  // namespace quarnel
