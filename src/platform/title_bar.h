#pragma once

class QWidget;

namespace quarnel {

// Paints the title bar of the window's top-level frame white where the window system
// supports it. Realises the window first. Never fails towards its caller. GUI thread only.
void set_title_bar_color(QWidget* window);

}  // namespace quarnel
