#pragma once

#include <functional>
#include <string>

class QWidget;

namespace quarnel {

struct PopupGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PopupGeometry&, const PopupGeometry&) = default;
};

// Size and place of the running popup on a screen of the given size: 22 % of each side,
// truncated, centred horizontally, 3 % of the height from the top.
PopupGeometry running_popup_geometry(int screen_width, int screen_height);

// The body's vertical spacing, from the top: margin, above the warning, below it, above the
// line, below it, margin.
struct PopupBodySpacing {
  int top = 10, above_warning = 8, below_warning = 4, above_line = 10, below_line = 10, bottom = 10;
  int total() const {
    return top + above_warning + below_warning + above_line + below_line + bottom;
  }
};
// The spacing that lets content_height (warning, line and stop button as they want to be) fit in
// available_height. A small screen (1366 x 768 gives the popup 168 pixels) cannot hold the full
// spacing: it gives way, evenly, before the stop button's label would be cut off.
PopupBodySpacing fit_popup_body_spacing(int available_height, int content_height);

// Builds and shows the "hands off" window for a running macro on the primary screen. Its stop
// button calls on_stop. It has no Qt parent, so it stays on screen while the main window is
// minimised (Windows hides an owned window while its owner is minimised), but it is
// destroyed together with owner and never keeps the program alive. Closing it through its
// title bar destroys it.
QWidget* build_running_popup(const std::string& macro_name, QWidget* owner,
                             std::function<void()> on_stop);

}  // namespace quarnel
