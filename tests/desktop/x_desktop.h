#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Xlib is kept out of this header: its macros (None, Status, Bool...) clash with test code.
struct _XDisplay;

namespace quarnel::e2e {

using XId = unsigned long;
using Clock = std::chrono::steady_clock;

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Widths of the window manager's frame around a client window.
struct FrameExtents {
  long left = 0;
  long right = 0;
  long top = 0;
  long bottom = 0;
};

// What a window told the window manager about its size.
struct SizeHints {
  int min_width = 0;
  int min_height = 0;
  int max_width = 0;
  int max_height = 0;
};

// A piece of the screen as 0xRRGGBB pixels.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
  std::uint32_t at(int x, int y) const {
    return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x)];
  }
};

// The desktop as the operator and an outside observer see it: top-level windows of other
// processes, their place on the screen, the screen's pixels, and the mouse. A connection of
// its own to the X server named by DISPLAY; nothing here goes through the program under test.
class XDesktop {
 public:
  XDesktop();  // std::runtime_error without a reachable X server
  ~XDesktop();
  XDesktop(const XDesktop&) = delete;
  XDesktop& operator=(const XDesktop&) = delete;

  int screen_width() const;
  int screen_height() const;

  // Client windows the window manager manages whose title is exactly `title` and that belong
  // to process `pid` (0: to any, for programs that do not say whose they are); with
  // `viewable_only`, only those shown on screen now (a minimised window is not).
  std::vector<XId> windows_titled(const std::string& title, pid_t pid, bool viewable_only = true);
  std::optional<XId> wait_for_window(const std::string& title, pid_t pid,
                                     std::chrono::milliseconds limit);

  bool exists(XId window);
  bool viewable(XId window);
  bool minimised(XId window);  // WM_STATE says iconic
  // The client area in screen coordinates.
  std::optional<Rect> client_rect(XId window);
  std::optional<FrameExtents> frame_extents(XId window);
  // The top-left corner of the window manager's frame around the window: where the program
  // asked the window to be placed. Nothing before the window manager has framed it.
  std::optional<std::pair<int, int>> frame_origin(XId window);
  // The minimum and maximum size from WM_NORMAL_HINTS; nothing when the window sets neither.
  std::optional<SizeHints> size_hints(XId window);
  std::optional<XId> active_window();
  // The managed client windows from the bottom of the stack to the top, as the window
  // manager keeps them.
  std::vector<XId> stacking_order();

  // Asks the window manager to show (restore) and activate the window, as a click on its
  // taskbar entry would, and waits until it is the active, viewable window.
  bool activate(XId window, std::chrono::milliseconds limit);

  // Presses a chord such as "Return" or "alt+F4" through XTEST and lets go in reverse order;
  // the keys go to whichever window has the focus. Key names are X keysym names.
  void press_keys(const std::string& chord);

  Pixels capture(const Rect& area);

  // A left click at a screen point through the XTEST extension, the button held down for
  // `hold` as a finger on a touch screen holds it; returns once the server has handled the
  // release, with the time of that moment.
  Clock::time_point click(int x, int y, std::chrono::milliseconds hold);
  // The same click wherever the pointer is now, without moving it.
  Clock::time_point click_in_place(std::chrono::milliseconds hold);

  // The first client the window manager still lists although its window is gone (its
  // program has ended and the window manager has not caught up yet); nothing when none is.
  std::optional<XId> listed_but_gone();

  // Waits until the window is unmapped or destroyed, watching the server's notifications
  // rather than polling, and returns the moment it was seen; nullopt when the limit passed.
  // A window that is already gone is reported at once.
  std::optional<Clock::time_point> wait_until_gone(XId window, std::chrono::milliseconds limit);

 private:
  std::string utf8_property(XId window, const char* name);
  std::optional<long> cardinal_property(XId window, const char* name);
  std::vector<XId> client_list();
  std::vector<XId> window_list(const char* root_property);

  _XDisplay* display_ = nullptr;
};

// A button drawn in the program's outlined style: a box with a one-pixel border of one colour.
struct Box {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int centre_x() const { return (left + right) / 2; }
  int centre_y() const { return (top + bottom) / 2; }
};

// The outlined boxes that cross pixel column `column` of `image`, top to bottom: pairs of
// border rows at least `min_height` apart, with the border's side columns found left and
// right of `column` on the middle row.
std::vector<Box> outlined_boxes(const Pixels& image, int column, std::uint32_t border,
                                int min_height = 16);

}  // namespace quarnel::e2e
