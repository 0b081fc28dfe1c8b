#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/x11/x11_connection.h"
#include "screen_search/screen_pixels.h"

namespace quarnel {

// The root window's pixels, on a connection of its own so that a capture never waits for
// input sent from another thread, nor input for a capture. The root's size is read once and
// then followed through the server's notices of its changes, which come unasked. Through one
// shared-memory segment of the screen's size, kept from capture to capture (made again when the
// screen's size changes), when the server offers it (a local server); else through the ordinary
// image request. Captures from several threads take turns.
//
// Where the server has the Damage extension, the capture also hears of every drawing on the
// screen since the last capture began, so that a waiting caller can sleep until the screen
// changes instead of capturing it again and again. It then keeps a copy of the screen and
// brings only what was drawn on up to date: nothing at all when nothing was, and tells the
// looker which frame it is and where it differs from the one before.
class X11ScreenCapture {
 public:
  X11ScreenCapture();  // InputError when the server cannot be reached
  ~X11ScreenCapture();
  X11ScreenCapture(const X11ScreenCapture&) = delete;
  X11ScreenCapture& operator=(const X11ScreenCapture&) = delete;

  // Fills `out`, reusing its memory.
  void capture(ScreenPixels& out);
  // Captures and lets `look` see the pixels in the kept copy of the screen, with the frame's
  // number and, when known, where it differs from the frame before.
  void look(const std::function<void(const ScreenView&)>& look);

  // Whether changes are heard of: the Damage extension is there and has not failed.
  bool follows_changes();
  // Returns when something has been drawn on the screen (or its size changed) since the last
  // capture began, or at the deadline; at once when changes are not heard of.
  void wait_change(std::chrono::steady_clock::time_point deadline);

 private:
  XWindowAttributes root_attributes();
  // The screen in the shared segment's image; nullptr when there is no segment to be had or
  // the request failed (the segment is given up then).
  XImage* capture_shared(const XWindowAttributes& attrs);
  void capture_plain(ScreenPixels& out);
  bool attach(const XWindowAttributes& attrs);
  void detach();
  void follow_changes();
  // Before a capture: what is drawn from now on counts as a change after it.
  void arm_changes();
  // Takes the notices that have come in; true when one tells of a change since arming.
  bool changed_since_armed();
  void give_up_changes();
  // Brings `frame_` up to date from what has been drawn since the last capture, arming for
  // the next one; false when that is not to be had (no kept copy, no Damage, a failure, too
  // much drawn), and the whole screen must be captured.
  bool update_drawn(const XWindowAttributes& attrs);
  // The whole screen into `frame_`, with a new number and nothing known of what changed.
  void capture_whole(const XWindowAttributes& attrs);
  ScreenView frame_view() const;

  std::mutex mutex_;
  X11Connection connection_;
  bool shm_usable_ = false;
  XShmSegmentInfo segment_{};
  XImage* image_ = nullptr;                // over the segment while attached
  std::optional<XWindowAttributes> root_;  // once read
  ScreenPixels frame_;                     // the screen as last captured
  bool frame_kept_ = false;                // frame_ is the screen but for what is drawn since
  std::uint64_t frame_number_ = 0;
  std::uint64_t previous_number_ = 0;  // the frame frame_ was brought up to date from
  std::vector<ScreenRect> drawn_;      // where frame_ differs from that one
  XserverRegion drawn_region_ = 0;     // 0 where drawing is not followed
  std::chrono::steady_clock::time_point whole_captured_;
  Damage damage_ = 0;  // 0 where changes are not heard of
  int damage_event_base_ = 0;
  unsigned long armed_serial_ = 0;  // the request from which on a notice means a change
  bool changed_ = true;             // a change since arming has been heard of
};

}  // namespace quarnel
