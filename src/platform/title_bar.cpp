#include "platform/title_bar.h"

#include <QCoreApplication>
#include <QWidget>

#include "platform/native_window.h"

namespace quarnel {

void set_title_bar_color(QWidget* window) {
  try {
    if (window == nullptr) return;
    QWidget* top = window->window();
    // The native frame exists only once the window has been realised and shown.
    top->show();
    QCoreApplication::processEvents();
    const WId id = top->winId();
    if (id == 0) return;
    paint_caption_white(static_cast<std::uintptr_t>(id));
  } catch (...) {
    // A caption colour is cosmetic; nothing about it may stop a window from opening.
  }
}

}  // namespace quarnel
