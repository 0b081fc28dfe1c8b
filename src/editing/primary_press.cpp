/*
 * Runs an action when a widget is pressed, by an event filter that then lets the event go on.
 */
#include "editing/primary_press.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace quarnel {

namespace {

class PrimaryPress : public QObject {
 public:
  PrimaryPress(QObject* parent, std::function<void()> action)
      : QObject(parent), action_(std::move(action)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool pressed = event->type() == QEvent::TouchBegin ||
                         (event->type() == QEvent::MouseButtonPress &&
                          static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton);
    if (pressed && action_) action_();
    // QObject's filter returns false, so the widget still receives the press.
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> action_;
};

}  // namespace

void on_primary_press(QWidget* widget, std::function<void()> action) {
  // The widget is the filter's parent and deletes it with itself.
  widget->installEventFilter(new PrimaryPress(widget, std::move(action)));
}

}  // namespace quarnel
